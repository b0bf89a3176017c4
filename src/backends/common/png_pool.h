// Frame dumps on a small pool of threads: pictures are queued (the queue is bounded, so the show
// waits when the encoders fall behind), encoded in parallel under their temporary names, and
// renamed into place in the order they were queued. After the first failure nothing more is
// renamed: the files queued after it are removed, so the folder holds exactly the frames before
// the failure, as a writer on the show's thread would leave it.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/picture.h"

namespace zb {

class PngPool {
  public:
    // `threads` encoders (at least one); at most `queue_limit` pictures wait for one.
    PngPool(int threads, size_t queue_limit);
    ~PngPool();  // Finish()
    PngPool(const PngPool&) = delete;
    PngPool& operator=(const PngPool&) = delete;

    // Queues a copy of `pic` for `path`; waits while the queue is full. Ignored once a write
    // has failed.
    void Write(const Picture& pic, const std::string& path);
    // Waits until every queued picture is written (or removed after a failure).
    void Finish();
    // The first failure, once: its path and why; false when there is none (yet) or it was
    // already taken.
    bool TakeFailure(std::string& path, std::string& reason);

    // Encoders for a machine with `cpus` processors free for this program.
    static int ThreadsFor(int cpus);

  private:
    struct Job {
        uint64_t seq;
        std::string path;
        std::unique_ptr<Picture> pic;
    };
    struct Result {
        bool ok = false;
        std::string error;
    };

    void Work();
    void CommitLocked();  // renames (or removes) finished files in queue order

    std::mutex mutex_;
    std::condition_variable work_;  // a job was queued, or the pool stops
    std::condition_variable room_;  // the queue has room, or a file was committed
    std::deque<Job> queue_;
    std::map<uint64_t, std::pair<std::string, Result>> done_;  // finished, not yet committed
    size_t queue_limit_;
    uint64_t next_seq_ = 0;     // sequence number of the next queued picture
    uint64_t next_commit_ = 0;  // the picture to rename next
    bool failed_ = false, failure_taken_ = false, stopping_ = false;
    std::string failed_path_, failed_reason_;
    std::vector<std::thread> threads_;
};

}  // namespace zb
