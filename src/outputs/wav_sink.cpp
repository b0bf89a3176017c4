#include "outputs/wav_sink.h"

#include <utility>

#include "platform/program_exit.h"

namespace zb {

namespace {

// Buffers are sized for this rate up front, so that Take allocates nothing at the usual rates.
constexpr size_t kReservedRate = 48000;

}  // namespace

WavSink::WavSink(const std::string& path, Options options)
    : path_(path), options_(std::move(options)) {
    pending_.reserve(size_t(options_.backlog_seconds) * kReservedRate * 2);
}

std::unique_ptr<WavSink> WavSink::Create(const std::string& path, Options options) {
    std::unique_ptr<WavSink> sink(new WavSink(path, std::move(options)));
    // Written now, so that a file that cannot be written is known before any sound.
    const bool created = sink->file_.Create(path, kRateBeforeSound);
    if (sink->options_.on_write) sink->options_.on_write(0);
    if (!created) {
        OutputFailed(path, sink->file_.Failure());
        return nullptr;
    }
    sink->writer_ = std::thread([s = sink.get()] { s->Work(); });
    return sink;
}

WavSink::~WavSink() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    room_.notify_all();
    writer_.join();
}

void WavSink::Finish() {
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_one();
        room_.notify_all();
        writer_.join();
    }
    Check();
}

void WavSink::Check() {
    if (!failing_.load(std::memory_order_acquire)) return;
    std::string reason;
    {
        std::lock_guard lock(mutex_);
        if (reported_ || !(failed_ || overflowed_)) return;
        reported_ = true;
        reason = !failure_.empty() ? failure_
                                   : "more than " + std::to_string(options_.backlog_seconds) +
                                         " s of sound waited to be written";
    }
    OutputFailed(path_, reason);
}

void WavSink::Flush() {
    std::unique_lock lock(mutex_);
    if (stopped_ || !writer_.joinable()) return;
    flushing_ = true;
    work_.notify_one();
    idle_.wait(lock,
               [this] { return stopped_ || failed_ || (!busy_ && !restart_ && pending_.empty()); });
}

void WavSink::RestartLocked(int rate) {
    pending_.clear();
    rate_ = rate;
    restart_ = true;
    restart_rate_ = rate;
}

void WavSink::Opened(int rate) {
    if (rate <= 0) return;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        RestartLocked(rate);
    }
    work_.notify_one();
}

void WavSink::Take(const int16_t* stereo, size_t frames, int rate) {
    if (frames == 0 || rate <= 0) return;
    std::unique_lock lock(mutex_);
    if (stopping_ || failed_ || overflowed_) return;
    if (rate != rate_) RestartLocked(rate);
    const auto fits = [&] {
        const size_t queued = pending_.size() / 2 + writing_frames_;
        return queued == 0 || queued + frames <= LimitFrames();
    };
    if (!fits()) {
        if (!options_.wait_for_room) {
            // What waits is still written; the file ends there and the run is told.
            overflowed_ = true;
            failing_.store(true, std::memory_order_release);
            return;
        }
        room_.wait(lock, [&] { return stopping_ || failed_ || fits(); });
        if (stopping_ || failed_) return;
    }
    const size_t before = pending_.size() * sizeof(int16_t);
    pending_.insert(pending_.end(), stereo, stereo + 2 * frames);
    const size_t after = pending_.size() * sizeof(int16_t);
    // The writer is woken for the first samples (to time them) and for a full block only.
    const bool wake =
        before == 0 || (before < options_.block_bytes && after >= options_.block_bytes);
    lock.unlock();
    if (wake) work_.notify_one();
}

void WavSink::Work() {
    std::vector<int16_t> block;
    block.reserve(pending_.capacity());
    std::unique_lock lock(mutex_);
    const auto ready = [this] {
        return stopping_ || restart_ || (flushing_ && !pending_.empty()) ||
               (!failed_ && pending_.size() * sizeof(int16_t) >= options_.block_bytes);
    };
    for (;;) {
        bool waited_long = false;  // samples have waited flush_after: they go as they are
        if (!ready()) {
            flushing_ = false;  // nothing waits
            idle_.notify_all();
            work_.wait(lock, [&] { return ready() || (!failed_ && !pending_.empty()); });
            if (!ready()) {
                if (options_.flush_after.count() > 0) {
                    waited_long = !work_.wait_for(lock, options_.flush_after, ready);
                } else {
                    work_.wait(lock, ready);
                }
            }
        }
        const bool stop = stopping_;
        const bool restart = restart_;
        const int restart_rate = restart_rate_;
        restart_ = false;
        // A restart alone writes the new header only: the samples after it wait for a block of
        // their own, as any others do.
        const bool write_block = stop || waited_long || (flushing_ && !pending_.empty()) ||
                                 pending_.size() * sizeof(int16_t) >= options_.block_bytes;
        if (write_block) {
            block.swap(pending_);
            pending_.clear();
        }
        writing_frames_ = block.size() / 2;
        busy_ = true;
        lock.unlock();
        room_.notify_all();

        bool ok = true;
        if (restart && file_.IsOpen()) {
            ok = file_.Restart(restart_rate);
            if (options_.on_write) options_.on_write(0);
        }
        if (ok && !block.empty() && file_.IsOpen()) {
            ok = file_.Write(block.data(), block.size() / 2);
            if (options_.on_write) options_.on_write(block.size() * sizeof(int16_t));
        }
        block.clear();
        if (stop && !file_.Close()) ok = false;

        lock.lock();
        writing_frames_ = 0;
        busy_ = false;
        if (!ok && !failed_) {
            failed_ = true;
            failure_ = file_.Failure();
            pending_.clear();
            failing_.store(true, std::memory_order_release);
        }
        // The block written makes room (or the failure ends the wait).
        room_.notify_all();
        if (stop) {
            stopped_ = true;
            idle_.notify_all();
            return;
        }
    }
}

}  // namespace zb
