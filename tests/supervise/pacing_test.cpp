// The supervisor's pacing and queue on a fake clock: the token bucket over a
// simulated minute, the queue limit, and commands that waited too long.
#include <gtest/gtest.h>

#include "policy_rig.h"

namespace parleybot::testing {
namespace {

using Lines = std::vector<std::string>;

// Drives a logged-in supervisor for one simulated minute: `offer` sends
// commands at the given times (a flood at 0 s, a steady trickle), the timer
// fires whenever the supervisor asks. Returns the times of the Sends.
std::vector<TimePoint> sendTimesOverAMinute(SupervisorSettings s, std::vector<TimePoint> offers) {
    s.queueLimit = 100000;
    s.maxAge = std::chrono::hours(1);
    PolicyRig rig(s);
    rig.online(at(0s));
    std::vector<TimePoint> sent;
    auto collect = [&](TimePoint now) {
        for (const auto& a : rig.policy.takeActions())
            if (std::holds_alternative<supervise::Send>(a)) sent.push_back(now);
    };
    const TimePoint end = at(60s);
    std::size_t next = 0;
    while (true) {
        const auto wake = rig.policy.nextWakeup();
        const bool offerFirst = next < offers.size() && (!wake || offers[next] <= *wake);
        if (offerFirst) {
            if (offers[next] > end) break;
            rig.policy.send(offers[next], "actTalk");
            collect(offers[next++]);
        } else if (wake && *wake <= end) {
            rig.policy.timerFired(*wake);
            collect(*wake);
        } else {
            break;
        }
    }
    return sent;
}

std::vector<TimePoint> flood(std::size_t n) { return std::vector<TimePoint>(n, at(0s)); }

std::vector<TimePoint> every(Duration step, Duration until) {
    std::vector<TimePoint> out;
    for (Duration t{0}; t <= until; t += step) out.push_back(at(t));
    return out;
}

TEST(Pacing, OverASimulatedMinuteTheBucketLetsThroughExactlyItsAllowance) {
    struct Case {
        const char* name;
        double rate;
        std::size_t burst;
        std::vector<TimePoint> offers;
        std::size_t sent;
    };
    const std::vector<Case> cases{
        // The burst at once, then one every 125 ms: 16 + 60 x 8.
        {"defaults, a flood", 8, 16, flood(5000), 16 + 480},
        {"defaults, 5 a second offered", 8, 16, every(200ms, 60s), 301},
        {"defaults, 10 a second offered", 8, 16, every(100ms, 60s), 16 + 480},
        {"1 a second, burst 1", 1, 1, flood(1000), 1 + 60},
        {"one every 2 s, burst 1", 0.5, 1, flood(1000), 1 + 30},
        {"4 a second, burst 5", 4, 5, flood(1000), 5 + 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupervisorSettings s;
        s.rate = c.rate;
        s.burst = c.burst;
        const auto sent = sendTimesOverAMinute(s, c.offers);
        EXPECT_EQ(sent.size(), c.sent);
        // Never more than the burst plus what flowed in, in any stretch.
        for (std::size_t i = 0; i + c.burst < sent.size(); ++i) {
            const double seconds = std::chrono::duration<double>(sent[i + c.burst] - sent[i]).count();
            ASSERT_GE(seconds * c.rate, 1.0 - 1e-6) << "at send " << i;
        }
    }
}

TEST(Pacing, CommandsLeaveInTheOrderTheyWereSent) {
    PolicyRig again;
    again.online(at(0s));
    Lines expected;
    for (int i = 0; i < 40; ++i) {
        const CommandId id = again.policy.send(at(0s), "call" + std::to_string(i));
        expected.push_back("Send " + std::to_string(id) + " call" + std::to_string(i));
    }
    Lines got = again.lines();
    for (auto& l : again.runUntil(at(10s))) got.push_back(l);
    EXPECT_EQ(got, expected);
}

TEST(Pacing, AFullQueueRefusesAtOnceAndSaysWhy) {
    SupervisorSettings s;
    s.queueLimit = 3;
    PolicyRig rig(s);
    rig.policy.start(at(0s), false);  // logging in: everything waits
    for (int i = 0; i < 3; ++i) rig.policy.send(at(1s), "actTalk");
    try {
        rig.policy.send(at(1s), "trgIM");
        FAIL() << "a fourth command was queued";
    } catch (const SendRefused& e) {
        EXPECT_STREQ(e.what(), "the send queue is full (3 commands waiting): trgIM was not queued");
    }
    EXPECT_EQ(rig.policy.queued(), 3u);
    // Once logged in, the queue drains and takes commands again.
    rig.policy.loginSucceeded(at(2s));
    EXPECT_EQ(rig.policy.queued(), 0u);
    EXPECT_NO_THROW(rig.policy.send(at(2s), "trgIM"));
}

TEST(Pacing, AfterTheEndSendsAreRefusedAndWaitingOnesReported) {
    PolicyRig rig;
    rig.policy.start(at(0s), false);
    rig.policy.send(at(0s), "actTalk");
    rig.policy.send(at(0s), "trgIM");
    rig.lines();
    rig.policy.loginDone(at(1s), refused());
    EXPECT_EQ(rig.lines(), (Lines{"Close: the chat server refused the login", "Dropped actTalk,trgIM",
                                  "End LoginRefused: the chat server refused the login"}));
    EXPECT_THROW(rig.policy.send(at(2s), "actTalk"), SendRefused);
    EXPECT_THROW(rig.policy.goToRoom(at(2s), {"http://rooms.test/a.html", 1}), SendRefused);
}

// Offline, a command waits for the next login unless it is older than the
// maximum age; expired ones are reported by call, the rest go out in order.
TEST(Pacing, CommandsQueuedOfflineExpireAtTheirMaxAge) {
    PolicyRig rig({}, std::make_unique<ScriptedStrategy>(std::vector<Duration>{50s}));
    rig.online(at(0s));
    rig.policy.socketClosed(at(10s), "closed by the server");
    rig.lines();
    rig.policy.send(at(10s), "actTalk");
    rig.policy.send(at(15s), "trgIM");
    rig.policy.send(at(15s), "trgAlert");
    const CommandId late = rig.policy.send(at(35s), "actBubble");
    EXPECT_EQ(rig.policy.nextWakeup(), at(40s));
    EXPECT_EQ(rig.runUntil(at(44s)), (Lines{"Expired actTalk"}));
    EXPECT_EQ(rig.runUntil(at(45s)), (Lines{"Expired trgIM,trgAlert"}));
    EXPECT_EQ(rig.runUntil(at(60s)), (Lines{"Connect 2"}));
    rig.policy.loginSucceeded(at(61s));
    EXPECT_EQ(rig.lines(), (Lines{"BackOnline after 1 attempts, 51000 ms",
                                  "Send " + std::to_string(late) + " actBubble"}));
}

TEST(Pacing, ACommandOlderThanTheMaxAgeAtLoginIsDroppedNotSent) {
    PolicyRig rig;
    rig.policy.start(at(0s), false);
    rig.lines();
    rig.policy.send(at(0s), "actTalk");
    rig.policy.send(at(20s), "trgIM");
    // The login comes before the timer did: the age rule still holds.
    rig.policy.loginSucceeded(at(31s));
    EXPECT_EQ(rig.lines(), (Lines{"Expired actTalk", "Send 2 trgIM"}));
}

}  // namespace
}  // namespace parleybot::testing
