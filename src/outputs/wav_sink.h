// The mix as a WAV file (--wav), written off the thread that plays the sound. Take copies the
// samples into a buffer under a short lock and returns: it never writes to the disk and never
// waits for the writer (unless told to, for a producer that is not real-time). A writer thread
// of the sink's own writes the file in blocks (at least 64 KiB, or whatever has waited 0.1 s),
// and the header is rewritten after each block, so the file is a valid WAV at every moment (a
// run that is killed still leaves one). The bytes are those of WavFile: 16-bit stereo PCM at
// the device's rate; a device that opens again starts the file again.
//
// Failures (the file cannot be created, a write fails, the writer falls too far behind) are
// reported on the show's thread, once, through OutputFailed: from Check, which the session calls
// at every event pump, and from Finish.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backends/common/wav_file.h"
#include "platform/audio.h"
#include "session/sinks.h"

namespace zb {

class WavSink final : public AudioTap, public Output {
  public:
    struct Options {
        // A block is written once this many bytes of samples wait...
        size_t block_bytes = size_t{64} << 10;
        // ... or once the first of them has waited this long (0: only full blocks, and the
        // rest at Finish).
        std::chrono::milliseconds flush_after{100};
        // Seconds of sound (at the current rate) that may wait for the writer.
        int backlog_seconds = 4;
        // When that backlog is full: true, Take waits for room (a producer that is not
        // real-time, such as the headless device on the show's thread); false, the sound that
        // does not fit is dropped and the file counts as failed.
        bool wait_for_room = false;
        // Called on the thread that wrote to the file, after each write: the bytes of samples
        // written (0: the header alone, when the file starts again). For tests.
        std::function<void(size_t)> on_write;
    };

    // The rate the empty file states until the first sound comes.
    static constexpr int kRateBeforeSound = 44100;

    // Creates (or replaces) `path` now, a valid WAV with no samples, and starts the writer.
    // nullptr when the file cannot be created: the failure is reported (OutputFailed) at once.
    static std::unique_ptr<WavSink> Create(const std::string& path, Options options);
    static std::unique_ptr<WavSink> Create(const std::string& path) {
        return Create(path, Options{});
    }
    // Stops the writer and closes the file without reporting anything (call Finish first).
    ~WavSink() override;
    WavSink(const WavSink&) = delete;
    WavSink& operator=(const WavSink&) = delete;

    // AudioTap. Opened: the device opened (again) at `rate`: the file starts again, empty.
    // Take: frames at a rate other than the file's start it again at that rate.
    void Opened(int rate) override;
    void Take(const int16_t* stereo, size_t frames, int rate) override;

    // On the show's thread: reports (OutputFailed) a failure since the last call, once.
    void Check() override;
    // Waits until everything taken so far is in the file (or the file has failed).
    void Flush();
    // Writes everything taken, stops the writer, closes the file and reports a failure. Takes
    // after it are dropped.
    void Finish() override;

    const std::string& Path() const { return path_; }

  private:
    WavSink(const std::string& path, Options options);
    void Work();
    // Under the lock: the file starts again at `rate`; what waits is dropped.
    void RestartLocked(int rate);
    size_t LimitFrames() const { return size_t(options_.backlog_seconds) * size_t(rate_); }

    const std::string path_;
    const Options options_;
    WavFile file_;  // the writer's (and Create's, before the writer starts)

    std::mutex mutex_;
    std::condition_variable work_;  // samples to write, a restart, or the end
    std::condition_variable room_;  // the backlog has room again, or the sink failed
    std::condition_variable idle_;  // the writer has nothing more to do
    std::vector<int16_t> pending_;  // samples waiting for the writer
    size_t writing_frames_ = 0;     // frames the writer has taken and is writing
    int rate_ = kRateBeforeSound;   // the rate of the samples taken now
    bool restart_ = false;          // the file starts again at `restart_rate_` first
    int restart_rate_ = 0;
    bool overflowed_ = false;  // the writer fell behind past the backlog
    bool failed_ = false;      // a write failed (failure_ says why) or the backlog overflowed
    bool stopping_ = false;    // Finish: write what is left and stop
    bool busy_ = false;        // the writer is at the file, without the lock
    bool flushing_ = false;    // Flush: write what waits now, however little
    bool stopped_ = false;     // the writer has returned
    bool reported_ = false;
    std::string failure_;
    // failed_ or overflowed_, read by Check without the lock (it runs at every event pump).
    std::atomic<bool> failing_{false};

    std::thread writer_;
};

}  // namespace zb
