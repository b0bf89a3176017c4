#include "backends/web/web_audio.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/module_player.h"
#include "platform/timing.h"

namespace zb {

namespace {

// More than any ScriptProcessor buffer the page asks for.
constexpr size_t kMaxRenderFrames = 16384;

}  // namespace

WebAudioDevice::~WebAudioDevice() {
    Close();
}

bool WebAudioDevice::Open(int rate) {
    Close();
    if (rate <= 0 || !page_.open || !page_.open(this, rate)) return false;
    rate_ = rate;
    pull_.Restart(pc().now);
    return true;
}

bool WebAudioDevice::MusicPosition(int& order, int& row) const {
    // One thread: the page's audio callback never runs while the show does.
    const auto* player = dynamic_cast<const ModulePlayer*>(source_);
    return player && player->Position(order, row);
}

void WebAudioDevice::Close() {
    if (rate_ == 0) return;
    if (page_.close) page_.close(this);
    rate_ = 0;
}

void WebAudioDevice::SetVirtual(bool on) {
    if (on && !virtual_) {
        // Counted from now: the page has pulled everything before.
        pull_.Restart(pc().now);
    }
    virtual_ = on;
}

void WebAudioDevice::AdvanceTo(uint64_t dots) {
    if (!virtual_ || rate_ == 0) return;
    pull_.AdvanceTo(dots, rate_, source_, [](const int16_t*, size_t) {});  // heard by no one
}

void WebAudioDevice::SetGain(double gain) {
    gain_ = GainOf(gain);
}

const int16_t* WebAudioDevice::Render(size_t frames) {
    frames = std::min(frames, kMaxRenderFrames);
    buffer_.assign(frames * 2, 0);
    if (source_ && rate_ != 0 && frames > 0 && !virtual_ && !paused_) {
        source_->Render(buffer_.data(), frames);
        ApplyGain(buffer_.data(), buffer_.size(), gain_);
    }
    return buffer_.data();
}

}  // namespace zb
