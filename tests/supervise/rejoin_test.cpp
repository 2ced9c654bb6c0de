// The rejoin plan: what the supervisor sends again after every login, and
// the one BackOnline of a reconnect.
#include <gtest/gtest.h>

#include "control_rig.h"
#include "policy_rig.h"

namespace parleybot::testing {
namespace {

using Lines = std::vector<std::string>;

std::unique_ptr<ReconnectStrategy> retryAfter(Duration d) {
    return std::make_unique<ScriptedStrategy>(std::vector<Duration>(10, d));
}

// Drops the session at `when` and logs in again 1 s later.
void reconnect(PolicyRig& rig, TimePoint when) {
    rig.policy.socketClosed(when, "closed by the server");
    rig.runUntil(when + 1s);
    rig.policy.loginSucceeded(when + 1s);
}

TEST(Rejoin, ThePlanMadeBeforeTheFirstLoginIsSentAtItWithoutABackOnline) {
    PolicyRig rig;
    rig.policy.goToRoom(at(0s), {"http://rooms.test/lobby.html", 3, 10, 20});
    rig.policy.setIdentity(at(0s), {"Bot", "Here", "bot@test"});
    rig.policy.start(at(0s), false);
    rig.policy.loginSucceeded(at(1s));
    EXPECT_EQ(rig.lines(), (Lines{"Connect 1", "Send 1 rmgotoURL", "Send 2 idSetID"}));
}

TEST(Rejoin, AfterAReconnectTheLastOfEachIsSentRoomFirstThenOneBackOnline) {
    PolicyRig rig({}, retryAfter(0s));
    rig.online(at(0s));
    rig.policy.submitBuddyList(at(1s), {2, "ann,bob"});
    rig.policy.setAvatar(at(1s), {"/tmp/a.gif", "1"});
    rig.policy.setIdentity(at(1s), {"Bot", "Here", "bot@test"});
    rig.policy.goToRoom(at(1s), {"http://rooms.test/a.html", 1});
    rig.policy.goToRoom(at(2s), {"http://rooms.test/b.html", 2});
    rig.lines();
    const CommandId talk = [&] {
        rig.policy.socketClosed(at(5s), "closed by the server");
        return rig.policy.send(at(5s), "actTalk");
    }();
    rig.lines();
    rig.runUntil(at(5s));
    rig.policy.loginSucceeded(at(6s));
    const auto actions = rig.policy.takeActions();
    Lines got;
    for (const auto& a : actions) got.push_back(line(a));
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].substr(got[0].size() - 9), "rmgotoURL");
    EXPECT_EQ(got[1].substr(got[1].size() - 7), "idSetID");
    EXPECT_EQ(got[2].substr(got[2].size() - 8), "idLoadAV");
    EXPECT_EQ(got[3].substr(got[3].size() - 17), "palSubmitUserList");
    EXPECT_EQ(got[4], "BackOnline after 1 attempts, 1000 ms");
    EXPECT_EQ(got[5], "Send " + std::to_string(talk) + " actTalk");
    // The last call of each kind, with its arguments.
    const auto& room = std::get<RoomStep>(*std::get<supervise::Send>(actions[0]).step);
    EXPECT_EQ(room.url, "http://rooms.test/b.html");
    EXPECT_EQ(room.number, 2);
    const auto& buddies = std::get<BuddyListStep>(*std::get<supervise::Send>(actions[3]).step);
    EXPECT_EQ(buddies.users, "ann,bob");
}

TEST(Rejoin, EveryReconnectRaisesExactlyOneBackOnline) {
    PolicyRig rig({}, retryAfter(0s));
    rig.policy.goToRoom(at(0s), {"http://rooms.test/a.html", 1});
    rig.online(at(0s));
    for (int i = 1; i <= 3; ++i) {
        reconnect(rig, at(std::chrono::seconds(10 * i)));
        const Lines got = rig.lines();
        EXPECT_EQ(std::count_if(got.begin(), got.end(),
                                [](const std::string& l) { return l.starts_with("BackOnline"); }),
                  1);
        EXPECT_EQ(std::count_if(got.begin(), got.end(),
                                [](const std::string& l) { return l.ends_with("rmgotoURL"); }),
                  1);
    }
}

// The attempts of a BackOnline are those since the drop, not the failures
// before a login that did not last long enough to clear them.
TEST(Rejoin, BackOnlineCountsTheAttemptsSinceTheDropOnly) {
    PolicyRig rig({}, std::make_unique<ScriptedStrategy>(std::vector<Duration>(20, 0s)));
    rig.policy.start(at(0s), false);
    for (int i = 0; i < 9; ++i) {
        rig.policy.socketClosed(at(0s), "refused");
        rig.runUntil(at(0s));
    }
    rig.policy.loginSucceeded(at(1s));
    rig.lines();
    ASSERT_EQ(rig.policy.failures(), 9);
    reconnect(rig, at(2s));  // a short outage, a first reconnect that succeeds
    EXPECT_EQ(rig.lines(), Lines{"BackOnline after 1 attempts, 1000 ms"});

    rig.policy.socketClosed(at(3s), "closed by the server");
    rig.runUntil(at(3s));
    rig.policy.socketClosed(at(3s), "refused");  // one reconnect fails
    rig.runUntil(at(3s));
    rig.policy.loginSucceeded(at(4s));
    EXPECT_EQ(rig.lines(), Lines{"BackOnline after 2 attempts, 1000 ms"});
}

// A room change still waiting for the bucket when the session drops is not
// sent after the login on top of the plan's own: one entry per login.
TEST(Rejoin, ARoomChangeWaitingAtADropIsEnteredOnceAfterTheLogin) {
    SupervisorSettings s;
    s.burst = 1;
    s.rate = 1;
    PolicyRig rig(s, retryAfter(0s));
    rig.online(at(0s));
    rig.policy.send(at(0s), "actTalk");  // takes the only token
    rig.policy.goToRoom(at(0s), {"http://rooms.test/b.html", 2});
    rig.policy.send(at(0s), "trgIM");
    EXPECT_EQ(rig.lines(), Lines{"Send 1 actTalk"});
    rig.policy.socketClosed(at(0s) + 500ms, "closed by the server");
    rig.runUntil(at(1s));
    rig.policy.loginSucceeded(at(5s));
    Lines got = rig.lines();
    for (auto& l : rig.runUntil(at(20s))) got.push_back(l);
    EXPECT_EQ(got, (Lines{"Send 4 rmgotoURL", "BackOnline after 1 attempts, 4500 ms", "Send 3 trgIM"}));
}

// The steps call the published methods with their remembered arguments:
// the bytes sent are those of the plain calls.
TEST(Rejoin, PerformingAStepSendsWhatThePlainCallSends) {
    struct Case {
        RejoinStep step;
        std::function<void(ParleyBot&)> plain;
    };
    const std::vector<Case> cases{
        {RoomStep{"http://rooms.test/a.html", 7, 30, 40, true, "den"},
         [](ParleyBot& b) { b.rmgotoURL("http://rooms.test/a.html", 7, true, 30, 40, true, "den"); }},
        {IdentityStep{"Bot", "Here", "bot@test"}, [](ParleyBot& b) { b.idSetID("Bot", "Here", "bot@test"); }},
        {BuddyListStep{2, "ann\x01" "bob"}, [](ParleyBot& b) { b.palSubmitUserList(2, "ann\x01" "bob"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(callName(c.step)));
        BotRig<> viaStep, viaCall;
        viaStep.socket.forceConnected();
        viaCall.socket.forceConnected();
        perform(viaStep.bot, c.step);
        c.plain(viaCall.bot);
        EXPECT_FALSE(viaCall.socket.sent.empty());
        EXPECT_EQ(viaStep.socket.sent, viaCall.socket.sent);
    }
}

// A program that goes to its room from Connected, on top of the plan: one
// room entry per login, whether the plan's step has gone out or still waits.
TEST(Rejoin, AGoToRoomOnlineReplacesTheWaitingStepAndIsNotSentTwiceInALogin) {
    const RoomStep lobby{"http://rooms.test/lobby.html", 1};
    const RoomStep other{"http://rooms.test/other.html", 2};
    struct Case {
        const char* name;
        std::size_t burst;  // 0: the plan's step still waits when the program calls
        std::vector<RoomStep> calls;
        std::vector<std::string> sentUrls;
    };
    for (const Case& c : std::vector<Case>{
             {"the same room after the plan sent it", 16, {lobby}, {lobby.url}},
             {"another room after the plan sent it", 16, {other}, {lobby.url, other.url}},
             {"the same room while the plan's step waits", 1, {lobby}, {lobby.url}},
             {"another room while the plan's step waits", 1, {other}, {other.url}},
         }) {
        SCOPED_TRACE(c.name);
        SupervisorSettings settings;
        settings.burst = c.burst;
        PolicyRig rig(settings, retryAfter(0s));
        rig.policy.goToRoom(at(0s), lobby);
        rig.online(at(0s));  // the plan's step takes a token
        // Back 20 ms later: with a burst of 1 the bucket has not refilled.
        rig.policy.socketClosed(at(10ms), "closed by the server");
        rig.runUntil(at(10ms));
        rig.policy.loginSucceeded(at(20ms));
        std::vector<std::string> sent;
        auto collect = [&] {
            for (const auto& a : rig.policy.takeActions())
                if (const auto* s = std::get_if<supervise::Send>(&a); s && s->step)
                    sent.push_back(std::get<RoomStep>(*s->step).url);
        };
        collect();
        for (const RoomStep& r : c.calls) rig.policy.goToRoom(at(20ms), r);
        collect();
        auto runCollecting = [&](TimePoint until) {
            while (auto wake = rig.policy.nextWakeup()) {
                if (*wake > until) break;
                rig.policy.timerFired(*wake);
                collect();
            }
        };
        runCollecting(at(60s));
        EXPECT_EQ(sent, c.sentUrls);
        // A new login enters the last room once again.
        sent.clear();
        rig.policy.socketClosed(at(100s), "closed by the server");
        runCollecting(at(101s));
        rig.policy.loginSucceeded(at(101s));
        collect();
        runCollecting(at(200s));
        EXPECT_EQ(sent.size(), 1u);
    }
}

}  // namespace
}  // namespace parleybot::testing
