#include "backends/common/png_pool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "backends/common/png_writer.h"

namespace zb {

PngPool::PngPool(int threads, size_t queue_limit) : queue_limit_(std::max<size_t>(queue_limit, 1)) {
    for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this] { Work(); });
}

PngPool::~PngPool() {
    Finish();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

int PngPool::ThreadsFor(int cpus) {
    // Encoding is nearly all of a dump's work; the show's thread mostly waits for room.
    return std::clamp(cpus, 1, 16);
}

void PngPool::Write(const Picture& pic, const std::string& path) {
    auto copy = std::make_unique<Picture>(pic);
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return failed_ || queue_.size() < queue_limit_; });
    if (failed_) return;
    queue_.push_back(Job{next_seq_++, path, std::move(copy)});
    lock.unlock();
    work_.notify_one();
}

void PngPool::Finish() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return next_commit_ == next_seq_; });
}

bool PngPool::TakeFailure(std::string& path, std::string& reason) {
    std::lock_guard lock(mutex_);
    if (!failed_ || failure_taken_) return false;
    failure_taken_ = true;
    path = failed_path_;
    reason = failed_reason_;
    return true;
}

void PngPool::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        Job job = std::move(queue_.front());
        queue_.pop_front();
        const bool skip = failed_;
        lock.unlock();
        room_.notify_all();
        Result result;
        if (!skip) {
            result.ok = WritePicturePngFile(*job.pic, TemporaryPngName(job.path), result.error);
        }
        job.pic.reset();
        lock.lock();
        done_.emplace(job.seq, std::make_pair(std::move(job.path), std::move(result)));
        CommitLocked();
    }
}

void PngPool::CommitLocked() {
    bool committed = false;
    for (auto it = done_.find(next_commit_); it != done_.end(); it = done_.find(next_commit_)) {
        const std::string& path = it->second.first;
        Result& r = it->second.second;
        const std::string temp = TemporaryPngName(path);
        if (failed_) {
            if (r.ok) std::remove(temp.c_str());
        } else if (!r.ok) {
            failed_ = true;
            failed_path_ = path;
            failed_reason_ = r.error;
        } else if (std::rename(temp.c_str(), path.c_str()) != 0) {
            failed_ = true;
            failed_path_ = path;
            failed_reason_ = std::strerror(errno);
            std::remove(temp.c_str());
        }
        done_.erase(it);
        ++next_commit_;
        committed = true;
    }
    if (committed) room_.notify_all();
}

}  // namespace zb
