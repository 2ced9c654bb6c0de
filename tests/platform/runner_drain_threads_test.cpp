// Posted work against the Runner's other threads of control: a Runner
// destroyed on another thread while a batch drains, and work posted while
// the control is inside an event. ./run test builds this binary under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/steady_timer.hpp>

#include "e2e_support.h"
#include "parleybot/runner.h"

namespace parleybot::e2e {
namespace {

// The loop thread runs the first call of a batch of 1,000 while another
// thread destroys the Runner: the destructor waits for that call (which
// still uses the bot) to return, and none of the rest runs.
TEST(RunnerDrain, DestroyedOnAnotherThreadWhileABatchDrainsRunsNothingMore) {
    asio::io_context io;
    auto runner = std::make_unique<Runner>(io, nowhere());
    std::atomic<bool> firstRunning{false}, destroying{false};
    std::atomic<int> later{0};
    bool firstFoundTheBot = false;
    runner->post([&](ParleyBot& bot) {
        firstRunning = true;
        for (int i = 0; i < 2000 && !destroying; ++i) std::this_thread::sleep_for(1ms);
        // The destructor is under way by now, unless it waits for us.
        std::this_thread::sleep_for(20ms);
        firstFoundTheBot = !bot.Connected();
    });
    for (int i = 0; i < 1000; ++i)
        runner->post([&](ParleyBot& bot) {
            (void)bot.Connected();
            ++later;
        });

    auto work = asio::make_work_guard(io);
    std::thread loop([&] { io.run(); });
    for (int i = 0; i < 2000 && !firstRunning; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(firstRunning);
    destroying = true;
    runner.reset();
    work.reset();
    loop.join();

    EXPECT_TRUE(firstFoundTheBot);
    EXPECT_EQ(later, 0);
}

// Work posted while the bot's Connected handler runs waits until the
// handler has returned, even when the handler runs the loop in between: by
// sending a frame (the host yields) or by polling the loop itself. It is
// posted from the handler, or from another thread while the handler waits.
TEST(RunnerDrain, WorkPostedDuringAnEventRunsAfterTheHandlerReturns) {
    enum class Poster { Handler, OtherThread };
    enum class NestedLoop { HostYield, HandlerPoll };
    struct Case {
        const char* name;
        Poster poster;
        NestedLoop nested;
    };
    const Case cases[] = {
        {"posted by the handler, then a yield", Poster::Handler, NestedLoop::HostYield},
        {"posted by the handler, then a poll", Poster::Handler, NestedLoop::HandlerPoll},
        {"posted by another thread, then a yield", Poster::OtherThread, NestedLoop::HostYield},
        {"posted by another thread, then a poll", Poster::OtherThread, NestedLoop::HandlerPoll},
    };
    auto server = startServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginDetails login;
        login.host = "127.0.0.1";
        login.port = server->chatPort();
        login.user = kAlice.name;
        login.passy = passyOf(kAlice);
        RunnerOptions o;
        o.supervision.loginDeadline = 10s;

        struct Handler : ParleyBotEvents {
            Runner* runner = nullptr;
            const Case* c = nullptr;
            bool inHandler = false, ran = false, ranInHandler = false;
            void Connected(Text, Text, Text, Text) override {
                if (ran) return;
                inHandler = true;
                auto work = [this](ParleyBot&) {
                    ran = true;
                    ranInHandler = inHandler;
                    runner->stop();
                };
                if (c->poster == Poster::Handler) {
                    runner->post(work);
                } else {
                    std::thread other([&] { runner->post(work); });
                    other.join();
                }
                if (c->nested == NestedLoop::HostYield) {
                    runner->bot().rmgotoURL("http://rooms.parleychat.example/e2e.html", 1, true);
                } else {
                    runner->io().poll();
                }
                inHandler = false;
            }
        } handler;
        Runner runner(login, o, &handler);
        handler.runner = &runner;
        handler.c = &c;

        asio::steady_timer giveUp(runner.io(), 20s);
        giveUp.async_wait([&](const std::error_code& ec) {
            if (!ec) runner.stop();
        });

        const supervise::End end = runner.run();
        EXPECT_EQ(end.reason, supervise::EndReason::Stopped) << end.text;
        EXPECT_TRUE(handler.ran);
        EXPECT_FALSE(handler.ranInHandler);
    }
}

}  // namespace
}  // namespace parleybot::e2e
