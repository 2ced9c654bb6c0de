#include "platform/posted_work.h"

#include <asio/post.hpp>

namespace parleybot::detail {

void PostedWork::post(Work work) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!open_) return;
        waiting_.push_back(std::move(work));
        // One drain at a time: it takes everything that waits by then.
        if (drainQueued_) return;
        drainQueued_ = true;
    }
    queueDrain();
}

void PostedWork::close() {
    std::unique_lock<std::mutex> hold(lock_);
    open_ = false;
    waiting_.clear();
    const std::thread::id me = std::this_thread::get_id();
    idle_.wait(hold, [&] { return !runningOn_ || *runningOn_ == me; });
}

void PostedWork::queueDrain() {
    asio::post(io_, [self = shared_from_this()] { self->drain(); });
}

void PostedWork::drain() {
    std::vector<Work> batch;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!open_) return;
        if (holds_ > 0) {
            // Reached from inside the control (or a batch): the drain stays
            // queued in spirit (drainQueued_) and is posted again on release.
            drainHeldBack_ = true;
            return;
        }
        batch.swap(waiting_);
        drainQueued_ = false;
    }
    const Hold running(this);
    for (auto& work : batch) {
        if (!begin()) return;
        const Ended ended{*this};
        work();
    }
}

PostedWork::Ended::~Ended() { work.end(); }

void PostedWork::released() {
    if (--holds_ > 0 || !drainHeldBack_) return;
    drainHeldBack_ = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!open_) return;
    }
    queueDrain();
}

bool PostedWork::begin() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!open_) return false;
    runningOn_ = std::this_thread::get_id();
    return true;
}

void PostedWork::end() {
    std::lock_guard<std::mutex> hold(lock_);
    runningOn_.reset();
    idle_.notify_all();
}

}  // namespace parleybot::detail
