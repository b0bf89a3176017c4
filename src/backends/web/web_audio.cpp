#include "backends/web/web_audio.h"

#include <emscripten.h>

#include <algorithm>

namespace zb {

namespace {

// The page's audio side (web/zembrola-page.js): true when it could make a context.
EM_JS(int, zb_js_audio_open, (int rate), { return Module.zbPage.audioOpen(rate) ? 1 : 0; });
EM_JS(void, zb_js_audio_close, (), { Module.zbPage.audioClose(); });

WebAudioDevice* gDevice = nullptr;  // the open device the page pulls from

// More than any ScriptProcessor buffer the page asks for.
constexpr size_t kMaxRenderFrames = 16384;

}  // namespace

WebAudioDevice::~WebAudioDevice() {
    Close();
}

bool WebAudioDevice::Open(int rate) {
    Close();
    if (rate <= 0 || !zb_js_audio_open(rate)) return false;
    rate_ = rate;
    gDevice = this;
    return true;
}

void WebAudioDevice::Close() {
    if (rate_ == 0) return;
    zb_js_audio_close();
    rate_ = 0;
    if (gDevice == this) gDevice = nullptr;
}

const int16_t* WebAudioDevice::Render(size_t frames) {
    frames = std::min(frames, kMaxRenderFrames);
    buffer_.assign(frames * 2, 0);
    if (source_ && rate_ != 0 && frames > 0) source_->Render(buffer_.data(), frames);
    return buffer_.data();
}

}  // namespace zb

// Called by the page's audio callback: `frames` stereo frames of interleaved int16, or nullptr
// when no device is open.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* zb_web_audio_render(int frames) {
    if (!zb::gDevice || frames <= 0) return nullptr;
    return zb::gDevice->Render(static_cast<size_t>(frames));
}
