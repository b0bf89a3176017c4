// The page's side of WebAudioDevice: the context is made and dropped by web/zembrola-page.js,
// whose audio callback pulls through zb_web_audio_render.
#include <emscripten.h>

#include "backends/web/web_audio.h"

namespace zb {

namespace {

// True when the page could make a context.
EM_JS(int, zb_js_audio_open, (int rate), { return Module.zbPage.audioOpen(rate) ? 1 : 0; });
EM_JS(void, zb_js_audio_close, (), { Module.zbPage.audioClose(); });

WebAudioDevice* gDevice = nullptr;  // the open device the page pulls from

bool OpenPage(WebAudioDevice* device, int rate) {
    if (!zb_js_audio_open(rate)) return false;
    gDevice = device;
    return true;
}

void ClosePage(WebAudioDevice* device) {
    zb_js_audio_close();
    if (gDevice == device) gDevice = nullptr;
}

}  // namespace

WebAudioPage BrowserAudioPage() {
    return {.open = &OpenPage, .close = &ClosePage};
}

}  // namespace zb

// Called by the page's audio callback: `frames` stereo frames of interleaved int16, or nullptr
// when no device is open.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* zb_web_audio_render(int frames) {
    if (!zb::gDevice || frames <= 0) return nullptr;
    return zb::gDevice->Render(static_cast<size_t>(frames));
}
