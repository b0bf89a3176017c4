// Virtual-time audio: at AdvanceTo(t) the device has rendered floor((t - t_open) x rate /
// dot clock) frames since Open, pulling from the source (silence without one), or owes them to
// the source while nothing takes the sound. With a tap installed (and not held), the frames
// go to the tap as they are rendered, on the thread that advances time or on the device's own.
#include "backends/common/headless_audio.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/timing.h"

namespace zb {

namespace {

// One or more render calls of the same size: the source's frames go to the tap, or are dropped
// (no tap).
struct RenderCalls {
    AudioSource* source = nullptr;  // nullptr: silence
    AudioTap* tap = nullptr;
    size_t frames = 0;
    uint32_t count = 1;
    int rate = 0;
};

// Makes render calls, at once (in step) or in order on a thread of its own.
class Renderer {
  public:
    explicit Renderer(HeadlessRender where) {
        if (where == HeadlessRender::OnWorker) worker_ = std::thread([this] { Work(); });
    }
    ~Renderer() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void Make(const RenderCalls& calls) {
        if (!worker_.joinable()) {
            Run(calls, buffer_);
            return;
        }
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(calls);
            queued_frames_ += calls.frames * calls.count;
            wake = queued_frames_ >= kWakeFrames;
        }
        if (wake) wake_.notify_one();
    }

    // Returns once every call made so far is done.
    void Wait() {
        if (!worker_.joinable()) return;
        std::unique_lock lock(mutex_);
        if (queue_.empty() && !busy_) return;
        flush_ = true;
        wake_.notify_one();
        done_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

  private:
    // The worker is woken once this many frames wait (a few tenths of a second of sound), not
    // for every call: a wake-up for each frame's few hundred samples cost more than the mix.
    static constexpr size_t kWakeFrames = 16384;

    static void Run(const RenderCalls& calls, std::vector<int16_t>& buffer) {
        buffer.assign(2 * calls.frames, 0);
        for (uint32_t i = 0; i < calls.count; ++i) {
            if (calls.source) calls.source->Render(buffer.data(), calls.frames);
            if (calls.tap) calls.tap->Take(buffer.data(), calls.frames, calls.rate);
        }
    }

    void Work() {
        std::vector<int16_t> buffer;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock,
                       [this] { return stopping_ || flush_ || queued_frames_ >= kWakeFrames; });
            if (stopping_ && queue_.empty()) return;
            // Everything queued is made before the worker sleeps again.
            while (!queue_.empty()) {
                const RenderCalls calls = queue_.front();
                queue_.pop_front();
                queued_frames_ -= calls.frames * calls.count;
                busy_ = true;
                lock.unlock();
                Run(calls, buffer);
                lock.lock();
                busy_ = false;
            }
            flush_ = false;
            done_.notify_all();
        }
    }

    std::vector<int16_t> buffer_;  // in step
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<RenderCalls> queue_;
    size_t queued_frames_ = 0;
    bool busy_ = false;
    bool flush_ = false;  // a Wait is waiting
    bool stopping_ = false;
};

class Device final : public HeadlessAudioDevice {
  public:
    explicit Device(HeadlessRender where) : renderer_(where) {}
    ~Device() override { Close(); }  // Close waits for the queued renders
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool Open(int rate) override {
        std::lock_guard lock(mutex_);
        renderer_.Wait();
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
        renderer_.Wait();                   // the source taken away is the caller's again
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
        renderer_.Wait();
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
        renderer_.Wait();
        CloseLocked();
    }

    void SetTap(AudioTap* tap) override {
        std::lock_guard lock(mutex_);
        renderer_.Wait();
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
            RenderCalls call;
            call.source = source_;
            call.tap = TapTakes() ? tap_ : nullptr;
            call.frames = n;
            call.rate = rate_;
            renderer_.Make(call);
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

    // Makes the owed render calls (in step or queued) and drops what they render.
    void SettleLocked() {
        if (source_) {
            for (const OwedCalls& owed : owed_calls_) {
                RenderCalls calls;
                calls.source = source_;
                calls.frames = owed.frames;
                calls.count = owed.count;
                renderer_.Make(calls);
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
    Renderer renderer_;   // the last member: its worker stops before the rest goes
};

}  // namespace

std::unique_ptr<HeadlessAudioDevice> MakeHeadlessAudioDevice(HeadlessRender render) {
    return std::make_unique<Device>(render);
}

}  // namespace zb
