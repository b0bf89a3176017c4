// Virtual-time audio: at AdvanceTo(t) the device has rendered floor((t - t_open) x rate /
// dot clock) frames since Open, pulling from the source (silence without one), or owes them to
// the source while nothing takes the sound. With a tap installed (and not held), the frames
// go to the tap as they are rendered, on the thread that advances time.
#include "backends/common/headless_audio.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/machine.h"
#include "platform/timing.h"

namespace zb {

namespace {

class Device final : public HeadlessAudioDevice {
  public:
    Device() = default;
    ~Device() override { Close(); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool Open(int rate) override {
        std::lock_guard lock(mutex_);
        CloseLocked();
        if (rate <= 0) return false;
        // Told even while held: a WAV file states the rate from the start.
        if (tap_) tap_->Opened(rate);
        rate_ = rate;
        open_ = true;
        origin_ = pc().now;
        rendered_ = 0;
        return true;
    }

    bool IsOpen() const override {
        std::lock_guard lock(mutex_);
        return open_;
    }
    int Rate() const override {
        std::lock_guard lock(mutex_);
        return rate_;
    }

    void SetSource(AudioSource* source) override {
        std::lock_guard lock(mutex_);
        if (source != source_) DropOwed();  // the debt goes with the source taken away
        source_ = source;
    }

    void TakeSound() override {
        std::lock_guard lock(mutex_);
        taken_ = true;
        SettleLocked();
    }

    void Settle() override {
        std::lock_guard lock(mutex_);
        SettleLocked();
    }

    uint64_t OwedFrames() const override {
        std::lock_guard lock(mutex_);
        return owed_;
    }

    void HoldOutput(bool held) override {
        std::lock_guard lock(mutex_);
        held_ = held;
    }

    void Close() override {
        std::lock_guard lock(mutex_);
        CloseLocked();
    }

    void SetTap(AudioTap* tap) override {
        std::lock_guard lock(mutex_);
        tap_ = tap;
    }

    void AdvanceTo(uint64_t dots) override {
        std::lock_guard lock(mutex_);
        if (!open_ || dots <= origin_) return;
        const uint64_t target = (dots - origin_) * static_cast<uint64_t>(rate_) / kDotsPerSecond;
        if (target <= rendered_) return;
        const bool taken = Taken();
        if (taken) SettleLocked();
        while (rendered_ < target) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(target - rendered_, kChunk));
            rendered_ += n;
            if (!taken) {
                // Silence has no state to keep; a source is owed the render.
                if (source_) Owe(n);
                continue;
            }
            buffer_.assign(2 * n, 0);
            if (source_) source_->Render(buffer_.data(), n);
            if (TapTakes()) tap_->Take(buffer_.data(), n, rate_);
        }
    }

  private:
    static constexpr size_t kChunk = 4096;

    void CloseLocked() {
        open_ = false;
        source_ = nullptr;
        DropOwed();
    }

    // The tap (while it is not held) or a consumer takes every frame.
    bool TapTakes() const { return tap_ && !held_; }
    bool Taken() const { return taken_ || TapTakes(); }

    // A render call of `frames` the source is owed. A player's output depends on how its
    // renders are cut (libopenmpt's does), so the calls are kept, run-length coded, and made
    // later exactly as they would have been made.
    void Owe(size_t frames) {
        owed_ += frames;
        if (!owed_calls_.empty() && owed_calls_.back().frames == frames &&
            owed_calls_.back().count < UINT32_MAX) {
            ++owed_calls_.back().count;
        } else {
            owed_calls_.push_back({static_cast<uint32_t>(frames), 1});
        }
    }
    void DropOwed() {
        owed_ = 0;
        owed_calls_.clear();
    }

    // Makes the owed render calls into the scratch buffer and drops what they render.
    void SettleLocked() {
        if (source_) {
            for (const OwedCalls& calls : owed_calls_) {
                buffer_.assign(2 * size_t{calls.frames}, 0);
                for (uint32_t i = 0; i < calls.count; ++i) {
                    source_->Render(buffer_.data(), calls.frames);
                }
            }
        }
        DropOwed();
    }

    mutable std::mutex mutex_;
    AudioTap* tap_ = nullptr;
    AudioSource* source_ = nullptr;
    bool open_ = false;
    int rate_ = 0;
    uint64_t origin_ = 0;
    uint64_t rendered_ = 0;  // frames since Open, rendered or owed
    uint64_t owed_ = 0;      // frames the source is owed (not rendered yet)
    struct OwedCalls {
        uint32_t frames;  // frames of each call (at most kChunk)
        uint32_t count;   // calls in a row
    };
    std::vector<OwedCalls> owed_calls_;
    bool taken_ = false;  // a consumer takes the sound (TakeSound)
    bool held_ = false;   // the tap takes nothing yet (HoldOutput)
    std::vector<int16_t> buffer_;
};

}  // namespace

std::unique_ptr<HeadlessAudioDevice> MakeHeadlessAudioDevice() {
    return std::make_unique<Device>();
}

}  // namespace zb
