#include "backends/web/web_audio.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/module_player.h"
#include "platform/timing.h"

namespace zb {

namespace {

// More than any ScriptProcessor buffer the page asks for.
constexpr size_t kMaxRenderFrames = 16384;
// Frames pulled at once in virtual mode.
constexpr size_t kVirtualChunk = 4096;

}  // namespace

WebAudioDevice::~WebAudioDevice() {
    Close();
}

bool WebAudioDevice::Open(int rate) {
    Close();
    if (rate <= 0 || !page_.open || !page_.open(this, rate)) return false;
    rate_ = rate;
    origin_ = pc().now;
    pulled_ = 0;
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
        origin_ = pc().now;
        pulled_ = 0;
    }
    virtual_ = on;
}

void WebAudioDevice::AdvanceTo(uint64_t dots) {
    if (!virtual_ || rate_ == 0 || dots <= origin_) return;
    const uint64_t target = (dots - origin_) * static_cast<uint64_t>(rate_) / kDotsPerSecond;
    while (pulled_ < target) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(target - pulled_, kVirtualChunk));
        buffer_.assign(2 * n, 0);
        if (source_) source_->Render(buffer_.data(), n);
        pulled_ += n;
    }
}

void WebAudioDevice::SetGain(double gain) {
    gain_ = static_cast<int>(std::clamp(gain, 0.0, 1.0) * kFullGain + 0.5);
}

const int16_t* WebAudioDevice::Render(size_t frames) {
    frames = std::min(frames, kMaxRenderFrames);
    buffer_.assign(frames * 2, 0);
    if (source_ && rate_ != 0 && frames > 0 && !virtual_ && !paused_) {
        source_->Render(buffer_.data(), frames);
        if (gain_ < kFullGain) {
            for (int16_t& sample : buffer_) {
                sample = static_cast<int16_t>(sample * gain_ / kFullGain);
            }
        }
    }
    return buffer_.data();
}

}  // namespace zb
