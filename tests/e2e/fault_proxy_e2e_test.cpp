// A bot whose connection to the reference server misbehaves: the fault proxy
// cuts, stalls, floods, garbles or freezes the server's side of the stream.
// In every case the bot stays up, answers a property read, and raised every
// unit that reached it whole exactly once, in order.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "fault_proxy.h"
#include "parleybot/runner.h"

namespace parleybot::e2e {
namespace {

struct FaultCase {
    const char* name;
    Fault fault;
    bool logsIn;       // the login completes before the fault
    bool peerCloses;   // the proxy closes the connection
};

const FaultCase kFaultCases[] = {
    {"CutInFrame", Fault::cutInFrame, true, true},
    {"AnnounceHugeStall", Fault::announceHugeStall, true, false},
    {"RandomAfterLogin", Fault::randomAfterLogin, true, false},
    {"Burst", Fault::burst, true, false},
    {"ByteAtATime", Fault::byteAtATime, true, false},
    {"CloseInHandshake", Fault::closeInHandshake, false, true},
    {"HalfOpen", Fault::halfOpen, true, false},
};

class FaultProxyE2E : public ::testing::TestWithParam<FaultCase> {
protected:
    std::unique_ptr<parley::server::ReferenceServer> server = startServer();
    Loop loop;
    FaultProxy proxy{loop.io, server->chatPort()};
    TestBot bot{loop};

    std::vector<std::string> unitsRaised() const {
        std::vector<std::string> units;
        for (const auto* e : bot.events.of(DispatchId::cmdIn)) units.push_back(std::get<std::string>(e->args[0]));
        return units;
    }
    // Every unit the bot has been sent whole has been raised.
    bool caughtUp() const {
        return proxy.connections() > 0 &&
               unitsRaised().size() >= cutUnits(proxy.sentToClient(0)).units.size();
    }
};

TEST_P(FaultProxyE2E, TheBotStaysUpAndRaisesEveryWholeUnitOnce) {
    const FaultCase& c = GetParam();
    proxy.arm(c.fault);
    bot.bot.Connect("127.0.0.1", proxy.port(), "faulty", "", "", {}, {}, {}, {}, {}, 0, true);

    ASSERT_TRUE(loop.runUntil([&] { return proxy.faultBegun(0) || (c.fault == Fault::byteAtATime && bot.bot.Connected()); }, 10s));
    ASSERT_TRUE(loop.runUntil([&] {
        return caughtUp() && (!c.peerCloses || !bot.closes.empty());
    }, 10s)) << "raised " << unitsRaised().size() << " of " << cutUnits(proxy.sentToClient(0)).units.size()
             << " units, " << bot.closes.size() << " closes; events: " << ::testing::PrintToString(bot.events.names());
    loop.runFor(200ms);  // nothing more is raised for what arrived
    // A close that arrives while the last handshake step is handled ends
    // that step's session before it raises Connected.
    if (!c.peerCloses) {
        EXPECT_EQ(bot.events.count(DispatchId::Connected), c.logsIn ? 1u : 0u);
    }

    const StreamCut expected = cutUnits(proxy.sentToClient(0));
    EXPECT_EQ(unitsRaised(), expected.units);
    if (c.fault == Fault::burst) {
        EXPECT_GE(expected.units.size(), FaultProxy::kBurstFrames);
    }
    EXPECT_FALSE(bot.bot.status().empty());
    EXPECT_EQ(bot.bot.Connected(), c.logsIn && !c.peerCloses);
    std::printf("[ fault    ] %s: %zu units sent whole, %zu raised, status \"%s\"\n", c.name,
                expected.units.size(), unitsRaised().size(), bot.bot.status().c_str());
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultProxyE2E, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parleybot::e2e

namespace parleybot::e2e {
namespace {

// Under a Runner, a fault that ends the session (a close, or a peer gone
// silent: the silence timeout) is followed by a login on a fresh connection,
// which the proxy relays plainly.
class CountingLogins : public ParleyBotEvents {
public:
    int logins = 0;
    void loginDone(const LoginOutcome& outcome) override { logins += outcome.loggedIn ? 1 : 0; }
};

class RunnerThroughFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(RunnerThroughFaults, LogsInAgainAfterTheFault) {
    auto server = startServer();
    Loop loop;
    FaultProxy proxy{loop.io, server->chatPort()};
    proxy.arm(GetParam());

    const LoginDetails login = guestLogin(proxy.port(), "steady");
    RunnerOptions options;
    options.supervision.silenceTimeout = 1500ms;
    options.supervision.loginDeadline = 3s;
    BackoffSettings backoff;
    backoff.base = 100ms;
    backoff.cap = 200ms;
    backoff.seed = 7;
    options.strategy = std::make_shared<ExponentialBackoff>(backoff);
    CountingLogins events;
    Runner runner(loop.io, login, options, &events);
    runner.start();

    ASSERT_TRUE(loop.runUntil([&] { return proxy.connections() > 0 && proxy.faultBegun(0); }, 10s));
    proxy.arm(Fault::none);
    ASSERT_TRUE(loop.runUntil([&] { return proxy.connections() >= 2 && runner.bot().Connected(); }, 15s))
        << proxy.connections() << " connections, " << events.logins << " logins, status \""
        << runner.bot().status() << "\"";
    EXPECT_FALSE(runner.ended().has_value());
    std::printf("[ runner   ] %zu connections, %d logins, status \"%s\"\n", proxy.connections(),
                events.logins, runner.bot().status().c_str());
    runner.stop();
    loop.runFor(100ms);
}

INSTANTIATE_TEST_SUITE_P(SessionEndingFaults, RunnerThroughFaults,
                         ::testing::Values(Fault::cutInFrame, Fault::announceHugeStall,
                                           Fault::closeInHandshake, Fault::halfOpen),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Fault::cutInFrame: return std::string("CutInFrame");
                                 case Fault::announceHugeStall: return std::string("AnnounceHugeStall");
                                 case Fault::closeInHandshake: return std::string("CloseInHandshake");
                                 default: return std::string("HalfOpen");
                             }
                         });

// What a Runner with one attempt reports of a session through the proxy, in order.
struct OutcomeLog : ParleyBotEvents, SupervisorEvents {
    std::vector<std::string> said;
    void loginDone(const LoginOutcome& o) override {
        if (o.loggedIn) said.push_back("logged in");
    }
    void ended(const supervise::End& e) override { said.push_back("ended: " + e.text); }
};

struct OneAttempt {
    Loop loop;
    std::unique_ptr<parley::server::ReferenceServer> server = startServer();
    FaultProxy proxy{loop.io, server->chatPort()};
    OutcomeLog log;
    std::unique_ptr<Runner> runner;

    explicit OneAttempt(Fault fault) {
        proxy.arm(fault);
        const LoginDetails login = guestLogin(proxy.port(), "once");
        RunnerOptions options;
        options.supervision.loginDeadline = 60s;  // far beyond the test's own wait
        BackoffSettings backoff;
        backoff.maxAttempts = 1;
        options.strategy = std::make_shared<ExponentialBackoff>(backoff);
        runner = std::make_unique<Runner>(loop.io, login, options, &log, &log);
        runner->start();
    }
    bool ended() {
        return loop.runUntil([&] { return runner->ended().has_value(); }, 20s);
    }
};

// A server that closes right after the login's last frame: the login is
// handled first, then the close, and the outcome is told once, in that order.
TEST(RunnerOutcomeOrder, ACloseRightAfterTheLoginComesAfterIt) {
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        OneAttempt attempt(Fault::closeAfterLogin);
        ASSERT_TRUE(attempt.ended());
        EXPECT_EQ(attempt.log.said,
                  (std::vector<std::string>{
                      "logged in", "ended: gave up after 1 failed attempt; the last: closed by the server"}));
    }
}

// During the login, a frame of a kind no login reply has, or a header
// announcing more than a login reply holds, ends the attempt at once instead
// of at the login deadline.
TEST(RunnerOutcomeOrder, WhatNoLoginReplyCanBeEndsTheAttemptAtOnce) {
    const std::pair<Fault, std::string> cases[] = {
        {Fault::garbageInLogin, "the chat server sent a frame of kind 1 during the login"},
        {Fault::hugeInLogin, "the chat server announced a frame of 16777215 bytes during the login"},
    };
    for (const auto& [fault, reason] : cases) {
        SCOPED_TRACE(reason);
        OneAttempt attempt(fault);
        ASSERT_TRUE(attempt.ended()) << "still logging in";
        ASSERT_EQ(attempt.log.said.size(), 1u);
        EXPECT_NE(attempt.log.said[0].find(reason), std::string::npos) << attempt.log.said[0];
    }
}

}  // namespace
}  // namespace parleybot::e2e
