// ThreadOwner: which thread an object belongs to, hand-overs, owners that
// follow a leader, and the abort of a checking build (the test builds are).
#include <gtest/gtest.h>

#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "control/thread_check.h"
#include "parleybot/runner.h"

namespace parleybot::control {
namespace {

bool ownerOnAnotherThread(ThreadOwner& owner) {
    bool yes = false;
    std::thread([&] { yes = owner.onOwnerThread(); }).join();
    return yes;
}

TEST(ThreadOwner, BelongsToTheThreadThatMadeItUntilClaimed) {
    ThreadOwner owner;
    EXPECT_TRUE(owner.onOwnerThread());
    EXPECT_FALSE(ownerOnAnotherThread(owner));

    std::thread([&] { owner.claim(); }).join();
    EXPECT_FALSE(owner.onOwnerThread());
}

// A thread the claim rule admits takes the owner over on its first call;
// the thread that made it has lost it then.
TEST(ThreadOwner, AThreadTheRuleAdmitsTakesItOver) {
    ThreadOwner owner;
    thread_local bool admitted = false;
    owner.claimWhen([](void*) { return admitted; }, nullptr);
    EXPECT_FALSE(ownerOnAnotherThread(owner));
    bool took = false;
    std::thread([&] {
        admitted = true;
        took = owner.onOwnerThread();
        admitted = false;
        took = took && owner.onOwnerThread();  // still the owner, now by right
    }).join();
    EXPECT_TRUE(took);
    EXPECT_FALSE(owner.onOwnerThread());
}

// Made while a Lead lives, an owner follows the leader wherever it goes;
// made after it ended, it is its own again.
TEST(ThreadOwner, OwnersMadeUnderALeadFollowTheLeader) {
    ThreadOwner leader;
    ThreadOwner::Lead lead(leader);
    ThreadOwner follower;
    lead.end();
    ThreadOwner independent;

    std::thread([&] { leader.claim(); }).join();
    EXPECT_FALSE(follower.onOwnerThread());
    EXPECT_TRUE(independent.onOwnerThread());
    EXPECT_EQ(follower.owner(), leader.owner());
    follower.claim();  // hands the leader over, too
    EXPECT_TRUE(leader.onOwnerThread());
}

#if PARLEYBOT_CHECKING_THREADS
TEST(ThreadOwnerDeathTest, ACallOnAnotherThreadAbortsNamingTheEntry) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ThreadOwner owner;
            std::thread([&] { owner.check("Widget::poke"); }).join();
        },
        "Widget::poke called on thread");
}

// A Runner's loop runs on another thread: the thread that made the Runner
// may no longer reach its bot.
TEST(ThreadOwnerDeathTest, ARunnersBotBelongsToTheThreadThatRunsItsLoop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            asio::io_context io;
            LoginDetails nowhere;
            nowhere.host = "127.0.0.1";
            nowhere.port = 9;
            nowhere.user = "nobody";
            nowhere.passy = "P";
            Runner runner(io, nowhere);
            auto work = asio::make_work_guard(io);
            std::thread loop([&] { io.run(); });
            std::atomic<bool> ran{false};
            runner.post([&](ParleyBot&) { ran = true; });
            while (!ran) std::this_thread::yield();
            (void)runner.bot();
            work.reset();
            loop.join();
        },
        "Runner::bot called on thread");
}
#endif

}  // namespace
}  // namespace parleybot::control
