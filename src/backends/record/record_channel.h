// A queue of owned buffers handed from one thread to another. Pop waits for an item and returns
// nullptr once the channel is closed and empty (or, for PopUnless, once `stop` says so: it is
// asked every few milliseconds while the channel is empty); a fixed pool of buffers circulating
// through two channels bounds the memory and makes the faster side wait for the slower.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace zb {

template <class T>
class Channel {
  public:
    void Push(std::unique_ptr<T> item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }
    std::unique_ptr<T> Pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
        if (items_.empty()) return nullptr;
        std::unique_ptr<T> item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    template <class Stop>
    std::unique_ptr<T> PopUnless(Stop stop) {
        std::unique_lock lock(mutex_);
        while (!closed_ && items_.empty()) {
            if (stop()) return nullptr;
            ready_.wait_for(lock, std::chrono::milliseconds(20));
        }
        if (items_.empty()) return nullptr;
        std::unique_ptr<T> item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    void Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::unique_ptr<T>> items_;
    bool closed_ = false;
};

}  // namespace zb
