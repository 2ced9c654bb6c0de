// Runner::post and Runner::stop from other threads. ./run test builds this
// binary under ThreadSanitizer too, so a race in the one lock of the library
// fails it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>

#include "e2e_support.h"
#include "parleybot/runner.h"

namespace parleybot::e2e {
namespace {

// Eight threads post 10,000 calls each at once: every call runs, on the
// loop's thread, and each thread's calls run in the order it posted them.
TEST(RunnerThreads, PostFromEightThreadsRunsEveryCallInOrderPerThread) {
    constexpr int kThreads = 8, kCalls = 10'000;
    asio::io_context io;
    Runner runner(io, nowhere());
    std::vector<std::vector<int>> ran(kThreads);  // touched on the loop thread only
    std::thread::id loopThread;
    bool offLoop = false;
    int total = 0;

    auto work = asio::make_work_guard(io);
    std::thread loop([&] {
        loopThread = std::this_thread::get_id();
        io.run();
    });
    std::atomic<int> ready{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < kCalls; ++i)
                runner.post([&, t, i](ParleyBot&) {
                    offLoop = offLoop || std::this_thread::get_id() != loopThread;
                    ran[t].push_back(i);
                    if (++total == kThreads * kCalls) work.reset();
                });
        });
    }
    for (auto& p : posters) p.join();
    loop.join();

    EXPECT_FALSE(offLoop);
    EXPECT_EQ(total, kThreads * kCalls);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(ran[t].size(), static_cast<std::size_t>(kCalls));
        for (int i = 0; i < kCalls; ++i) ASSERT_EQ(ran[t][i], i);
    }
}

// A bot logged in on the loop thread is stopped from another: run() returns
// with Stopped and the server sees the bot leave.
TEST(RunnerThreads, StoppingFromAnotherThreadDisconnectsCleanly) {
    auto server = startServer();
    LoginDetails login;
    login.host = "127.0.0.1";
    login.port = server->chatPort();
    login.user = kBob.name;
    login.passy = passyOf(kBob);

    struct Online : ParleyBotEvents {
        std::atomic<bool> yes{false};
        void Connected(Text, Text, Text, Text) override { yes = true; }
    } online;
    RunnerOptions o;
    o.supervision.loginDeadline = 10s;
    Runner runner(login, o, &online);
    std::thread stopper([&] {
        for (int i = 0; i < 1000 && !online.yes; ++i) std::this_thread::sleep_for(10ms);
        runner.stop();
    });
    const supervise::End end = runner.run();
    stopper.join();
    EXPECT_TRUE(online.yes);
    EXPECT_EQ(end.reason, supervise::EndReason::Stopped);
    EXPECT_FALSE(runner.bot().Connected());
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        const auto names = server->loggedIn();
        gone = std::find(names.begin(), names.end(), kBob.name) == names.end();
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace parleybot::e2e
