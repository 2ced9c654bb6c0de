// Which thread an object that takes no locks belongs to, and the check that
// it is called there: a control belongs to the thread that created it, or,
// when a Runner created it, to the Runner's loop thread.
//
// The check is compiled in when NDEBUG is not defined and in the test
// builds (PARLEYBOT_THREAD_CHECKS); elsewhere check() is empty. A call on
// another thread writes what was called to standard error and aborts: a
// race found late is a race that corrupted something first.
//
// A Runner creates its control before it knows which thread will run its
// loop. So an owner may follow another one: a ThreadOwner constructed while
// a ThreadOwner::Lead lives on the same thread asks the leader instead, and
// the leader may let a thread claim it (the thread that runs the Runner's
// io_context).
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#if defined(PARLEYBOT_THREAD_CHECKS) || !defined(NDEBUG)
#define PARLEYBOT_CHECKING_THREADS 1
#else
#define PARLEYBOT_CHECKING_THREADS 0
#endif

namespace parleybot::control {

class ThreadOwner {
public:
    /// May the calling thread take the owner over? (context: what claimWhen was given)
    using ClaimRule = bool (*)(void* context);

    /// Owned by the constructing thread, or following the leader of a Lead
    /// that lives on it.
    ThreadOwner() : owner_(std::this_thread::get_id()), leader_(leading()) {}
    ThreadOwner(const ThreadOwner&) = delete;
    ThreadOwner& operator=(const ThreadOwner&) = delete;

    /// Aborts, naming `entry`, when called on a thread that does not own
    /// this (checking builds only).
    void check([[maybe_unused]] const char* entry) {
#if PARLEYBOT_CHECKING_THREADS
        if (!onOwnerThread()) fail(entry);
#endif
    }

    /// True on the owning thread; a thread the claim rule admits becomes
    /// the owner.
    bool onOwnerThread() {
        if (leader_) return leader_->onOwnerThread();
        const std::thread::id me = std::this_thread::get_id();
        if (owner_.load() == me) return true;
        if (claimRule_ && claimRule_(claimContext_)) {
            owner_.store(me);
            return true;
        }
        return false;
    }

    /// The thread that owns this now.
    std::thread::id owner() const { return leader_ ? leader_->owner() : owner_.load(); }

    /// The calling thread owns this from now on.
    void claim() {
        if (leader_) {
            leader_->claim();
            return;
        }
        owner_.store(std::this_thread::get_id());
    }

    /// Lets a thread for which rule(context) holds claim this on its next call.
    void claimWhen(ClaimRule rule, void* context) {
        claimRule_ = rule;
        claimContext_ = context;
    }

    /// For as long as it lives, owners constructed on this thread follow `leader`.
    class Lead {
    public:
        explicit Lead(ThreadOwner& leader) : outer_(leading()) { leading() = &leader; }
        ~Lead() { end(); }
        Lead(const Lead&) = delete;
        Lead& operator=(const Lead&) = delete;
        void end() {
            if (ended_) return;
            ended_ = true;
            leading() = outer_;
        }

    private:
        ThreadOwner* outer_;
        bool ended_ = false;
    };

private:
    static ThreadOwner*& leading() {
        thread_local ThreadOwner* current = nullptr;
        return current;
    }

    [[noreturn]] void fail(const char* entry) const {
        std::ostringstream text;
        text << "parleybot: " << entry << " called on thread " << std::this_thread::get_id()
             << ", but the object belongs to thread " << owner()
             << " (no object of the library takes locks; use Runner::post)\n";
        std::fputs(text.str().c_str(), stderr);
        std::abort();
    }

    std::atomic<std::thread::id> owner_;
    ThreadOwner* leader_;
    ClaimRule claimRule_ = nullptr;
    void* claimContext_ = nullptr;
};

}  // namespace parleybot::control
