// Work handed to a Runner's loop from any thread (Runner::post).
//
// - Order: what is posted waits in one locked list; one drain on the loop
//   thread runs everything posted so far, in order, so per-thread order is
//   kept and the loop is woken once per batch rather than once per call.
// - Never inside the control: while a Hold lives (the control is in the
//   host's code: an event's handler, a yield, a message box; or a batch is
//   running) a drain that the loop reaches (a nested poll) runs nothing and
//   is queued again once the last Hold ends, so posted work runs only from
//   the loop itself, between units.
// - Closing: close() (the Runner's destructor, on any thread) lets nothing
//   more start and waits for work running on another thread to return, so
//   no work of a batch outlives the Runner. The list itself is shared with
//   the drain queued on the io_context and outlives the Runner.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>

namespace parleybot::detail {

class PostedWork : public std::enable_shared_from_this<PostedWork> {
public:
    using Work = std::function<void()>;

    explicit PostedWork(asio::io_context& io) : io_(io) {}

    // --- any thread ---
    /// Runs `work` on the loop thread after everything posted before it.
    /// Ignored once closed.
    void post(Work work);
    /// Nothing posted runs any more; returns once no work is running on
    /// another thread (work that closes it from inside is left to return).
    void close();

    // --- the loop thread ---
    /// For as long as it lives, posted work waits.
    class Hold {
    public:
        explicit Hold(PostedWork* work) : work_(work) {
            if (work_) ++work_->holds_;
        }
        ~Hold() {
            if (work_) work_->released();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        PostedWork* work_;
    };

private:
    void queueDrain();
    void drain();
    void released();
    // Marks `work` running on this thread; false once closed.
    bool begin();
    void end();
    struct Ended {
        PostedWork& work;
        ~Ended();
    };

    asio::io_context& io_;

    std::mutex lock_;
    std::condition_variable idle_;
    std::vector<Work> waiting_;
    bool drainQueued_ = false;
    bool open_ = true;
    std::optional<std::thread::id> runningOn_;

    // The loop thread's alone.
    int holds_ = 0;
    bool drainHeldBack_ = false;
};

}  // namespace parleybot::detail
