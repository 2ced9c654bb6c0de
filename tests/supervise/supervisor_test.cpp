// The supervision state machine on a fake clock: how attempts begin, fail,
// are retried and end.
#include <gtest/gtest.h>

#include "parleybot/errors.h"
#include "policy_rig.h"

namespace parleybot::testing {
namespace {

using State = Supervisor::State;
using Lines = std::vector<std::string>;

// The number of delays sets how many retries a test gets: after the last one the strategy gives
// up. A strategy handed `asked` keeps the raw pointer, so the vector must outlive the rig.
std::unique_ptr<ReconnectStrategy> delays(std::vector<Duration> d, std::vector<int>* asked = nullptr) {
    return std::make_unique<ScriptedStrategy>(std::move(d), asked);
}

// The flag given to start picks the path: false goes to LoggingIn at once, true goes through
// FetchingPassy first and connects only when webFlowDone brings a passy.
TEST(Supervisor, AnAttemptLogsInStraightAwayOrFetchesThePassyFirst) {
    PolicyRig plain;
    plain.policy.start(at(0s), false);
    EXPECT_EQ(plain.lines(), Lines{"Connect 1"});
    EXPECT_EQ(plain.policy.state(), State::LoggingIn);

    PolicyRig withPassword;
    withPassword.policy.start(at(0s), true);
    EXPECT_EQ(withPassword.lines(), Lines{"FetchPassy 1"});
    // The passy comes at 2 s, so the default 30 s login deadline ends at 32 s, not at 30 s as it
    // would if it still ran from the start.
    withPassword.policy.webFlowDone(at(2s), passyReply("PASSY"));
    // Still number 1: the fetch and the login that follows it are one attempt.
    EXPECT_EQ(withPassword.lines(), Lines{"Connect 1"});
    // The login has its own deadline from the moment the passy came.
    EXPECT_EQ(withPassword.policy.nextWakeup(), at(32s));
    withPassword.policy.loginDone(at(3s), loggedIn());
    EXPECT_EQ(withPassword.policy.state(), State::Online);
    // With no silence timeout set and nothing queued, an online session has nothing to wake up
    // for.
    EXPECT_EQ(withPassword.policy.nextWakeup(), std::nullopt);
}

// Every way an attempt fails, and what the supervisor does about it.
TEST(Supervisor, EachKindOfFailedAttemptIsRetriedWithItsReason) {
    struct Case {
        const char* name;
        bool passyFirst;
        // Runs once start's own actions have been read, so `expected` holds only what the failure
        // itself causes. Where the failure is the socket closing, a Retry comes alone; in the
        // other cases a Close with the same reason goes before it.
        std::function<void(Supervisor&)> fail;
        Lines expected;
    };
    SupervisorSettings silent;
    silent.silenceTimeout = 45s;
    const std::vector<Case> cases{
        {"connection refused", false,
         [](Supervisor& p) { p.socketClosed(at(1s), "Connection refused"); },
         {"Retry 1 in 700 ms: Connection refused"}},
        {"no login in time", false, [](Supervisor& p) { p.timerFired(at(30s)); },
         {"Close: no login within 30 s", "Retry 1 in 700 ms: no login within 30 s"}},
        {"the passy fetch got no answer", true,
         [](Supervisor& p) { p.webFlowDone(at(1s), noAnswer()); },
         {"Close: no answer from the registration server",
          "Retry 1 in 700 ms: no answer from the registration server"}},
        {"the registration server is in trouble", true,
         [](Supervisor& p) { p.webFlowDone(at(1s), passyReply(std::nullopt, 503)); },
         {"Close: the registration server answered 503 without a passy",
          "Retry 1 in 700 ms: the registration server answered 503 without a passy"}},
        {"no passy in time", true, [](Supervisor& p) { p.timerFired(at(30s)); },
         {"Close: no passy within 30 s", "Retry 1 in 700 ms: no passy within 30 s"}},
        {"the session dropped", false,
         [](Supervisor& p) {
             p.loginSucceeded(at(1s));
             // Drops what the login raised, so that the case compares only the actions of the
             // drop.
             p.takeActions();
             p.socketClosed(at(5s), "closed by the server");
         },
         {"Retry 1 in 700 ms: closed by the server"}},
        {"a unit during the login that no login reply can be", false,
         [](Supervisor& p) { p.unitArrived(at(1s), std::string("\x01\0\0\0\x03\0\x28\0", 8)); },
         {"Close: the chat server sent a frame of kind 1 during the login, which no login reply has",
          "Retry 1 in 700 ms: the chat server sent a frame of kind 1 during the login, which no "
          "login reply has"}},
        {"a header during the login announcing more than a login reply holds", false,
         [](Supervisor& p) { p.frameAnnounced(at(1s), kMaxLoginReplyPayload + 1); },
         {"Close: the chat server announced a frame of 65547 bytes during the login; a login "
          "reply holds at most 65546",
          "Retry 1 in 700 ms: the chat server announced a frame of 65547 bytes during the login; a "
          "login reply holds at most 65546"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One delay is enough for the single failure of each case; a second failure would find the
        // script empty and end in GaveUp.
        PolicyRig rig({}, delays({700ms}));
        rig.policy.start(at(0s), c.passyFirst);
        rig.lines();
        c.fail(rig.policy);
        EXPECT_EQ(rig.lines(), c.expected);
        EXPECT_EQ(rig.policy.state(), State::Waiting);
        EXPECT_EQ(rig.policy.failures(), 1);
    }
}

// What a login can receive changes nothing: the reply kinds, the byte 128,
// the largest reply; and once online, any unit and any length.
TEST(Supervisor, LoginRepliesAndAnythingOnlinePassTheLoginCheck) {
    PolicyRig rig;
    rig.policy.start(at(0s), false);
    rig.lines();
    // The four reply kinds, 0x81 to 0x84, each as a unit of nine bytes: the kind and eight zeros.
    for (const char kind : {'\x81', '\x82', '\x83', '\x84'})
        rig.policy.unitArrived(at(1s), std::string(1, kind) + std::string(8, '\0'));
    rig.policy.unitArrived(at(1s), std::string(1, '\x80'));
    // Exactly the limit, 65546 bytes, still passes; one byte more is a failed attempt in the table
    // above.
    rig.policy.frameAnnounced(at(1s), kMaxLoginReplyPayload);
    EXPECT_EQ(rig.lines(), Lines{});
    EXPECT_EQ(rig.policy.state(), State::LoggingIn);
    rig.policy.loginSucceeded(at(2s));
    rig.lines();
    // The same unit that fails an attempt during the login is harmless here, because the check
    // applies only until the login succeeds. The same goes for the length below, 16777215 bytes,
    // far above the login limit.
    rig.policy.unitArrived(at(3s), std::string("\x01\0\0\0\x03\0\x28\0", 8));
    rig.policy.frameAnnounced(at(3s), 0xFFFFFF);
    EXPECT_EQ(rig.lines(), Lines{});
    EXPECT_EQ(rig.policy.state(), State::Online);
}

// Quiet for the timeout, the session is probed first; only a probe that
// goes unanswered for the timeout as well closes it.
TEST(Supervisor, ASilentSessionIsProbedThenClosedAndRetried) {
    SupervisorSettings s;
    s.silenceTimeout = 45s;
    s.probeText = "bot";
    PolicyRig rig(s, delays({1s}));
    rig.online(at(0s));
    // Anything received restarts the quiet period: 40 s + 45 s puts the next wake-up at 85 s, not
    // at 45 s.
    rig.policy.received(at(40s));
    EXPECT_EQ(rig.policy.nextWakeup(), at(85s));
    rig.policy.timerFired(at(84s));  // early: nothing yet
    EXPECT_EQ(rig.lines(), Lines{});
    rig.policy.timerFired(at(85s));
    // Read as actions rather than lines, because a line shows only the call's name and the probe's
    // text is in its step.
    const auto probe = rig.policy.takeActions();
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(line(probe[0]), "Send 1 idSearchforuser");
    EXPECT_EQ(std::get<ProbeStep>(*std::get<supervise::Send>(probe[0]).step).text, "bot");
    // The probe went out at 85 s and gets a full timeout of its own: 85 s + 45 s = 130 s.
    EXPECT_EQ(rig.policy.nextWakeup(), at(130s));
    rig.policy.timerFired(at(130s));
    const std::string why =
        "nothing received for 45 s, and no answer to a probe (idSearchforuser) within 45 s";
    EXPECT_EQ(rig.lines(), (Lines{"Close: " + why, "Retry 1 in 1000 ms: " + why}));
}

// A quiet session that answers its probes is never closed, however long it
// stays quiet.
TEST(Supervisor, AQuietSessionThatAnswersItsProbesStaysOnline) {
    SupervisorSettings s;
    s.silenceTimeout = 10s;
    PolicyRig rig(s, delays({1s}));
    rig.online(at(0s));
    Lines sent;
    for (int i = 1; i <= 20; ++i) {
        // The wake-up is always set here, since the silence timeout keeps one pending while the
        // session is online.
        const TimePoint due = *rig.policy.nextWakeup();
        rig.policy.timerFired(due);
        for (auto& l : rig.lines()) sent.push_back(l);
        // Without this answer the next wake-up would close the session instead of probing again.
        // With it each probe falls due 10.2 s after the one before: 10 s, 20.2 s, 30.4 s and so
        // on.
        rig.policy.received(due + 200ms);  // the server's answer
    }
    EXPECT_EQ(sent.size(), 20u);
    // Only the ending is compared, since the number in each line differs from send to send.
    for (const auto& l : sent) EXPECT_TRUE(l.ends_with(" idSearchforuser")) << l;
    EXPECT_EQ(rig.policy.state(), State::Online);
    EXPECT_EQ(rig.policy.failures(), 0);
}

// The probe is paced like any other send: it waits for a token, and the
// wait for its answer begins when it goes out.
TEST(Supervisor, TheProbeWaitsForTheBucketAndIsAwaitedFromItsSend) {
    SupervisorSettings s;
    s.silenceTimeout = 10s;
    s.rate = 0.1;  // a token every 10 s
    s.burst = 1;
    PolicyRig rig(s, delays({1s}));
    rig.online(at(0s));
    // With a burst of 1 and a token every 10 s, this send at 0 s leaves nothing to spend until 10
    // s.
    rig.policy.send(at(0s), "actTalk");  // takes the only token
    EXPECT_EQ(rig.lines(), Lines{"Send 1 actTalk"});
    // One millisecond early, neither the silence timeout nor the token is due. The lines are read
    // only after the next firing, so the single Send expected there covers both calls.
    rig.policy.timerFired(at(10s) - 1ms);
    rig.policy.timerFired(at(10s));
    EXPECT_EQ(rig.lines(), Lines{"Send 2 idSearchforuser"});
    rig.policy.timerFired(at(19s));
    EXPECT_EQ(rig.lines(), Lines{});
    // The probe went out at 10 s, so its 10 s wait ends now; the firing at 19 s was still inside
    // it.
    rig.policy.timerFired(at(20s));
    EXPECT_EQ(rig.lines().size(), 2u);  // Close, Retry
    EXPECT_EQ(rig.policy.state(), State::Waiting);
}

// What ends supervision for good, in each state it can happen in.
TEST(Supervisor, RefusalsStopAndCannotConnectEndSupervision) {
    struct Case {
        const char* name;
        bool passyFirst;
        bool online;
        std::function<void(Supervisor&)> happen;
        Lines expected;
    };
    const std::vector<Case> cases{
        {"login refused", false, false,
         [](Supervisor& p) { p.loginDone(at(1s), refused()); },
         {"Close: the chat server refused the login",
          "End LoginRefused: the chat server refused the login"}},
        {"password refused", true, false,
         [](Supervisor& p) { p.webFlowDone(at(1s), passyReply(std::nullopt)); },
         {"Close: the registration server refused the password",
          "End PasswordRefused: the registration server refused the password"}},
        {"the wrong-password page", true, false,
         [](Supervisor& p) {
             WebFlowOutcome o = passyReply(std::nullopt);
             // The reply is otherwise the same as in the case before, status 200 and no passy, and
             // the outcome must be the same with the flag set.
             o.wrongPassword = true;
             p.webFlowDone(at(1s), o);
         },
         {"Close: the registration server refused the password",
          "End PasswordRefused: the registration server refused the password"}},
        {"password refused with a 4xx", true, false,
         [](Supervisor& p) { p.webFlowDone(at(1s), passyReply(std::nullopt, 403)); },
         {"Close: the registration server refused the password",
          "End PasswordRefused: the registration server refused the password"}},
        {"bad arguments", false, false,
         [](Supervisor& p) { p.cannotConnect(at(1s), "user name too long"); },
         {"Close: cannot connect: user name too long", "End CannotConnect: cannot connect: user name too long"}},
        {"stopped while logging in", false, false, [](Supervisor& p) { p.stop(at(1s)); },
         {"Close: stopped", "End Stopped: stopped"}},
        {"stopped while fetching the passy", true, false, [](Supervisor& p) { p.stop(at(1s)); },
         {"Close: stopped", "End Stopped: stopped"}},
        {"stopped online", false, true, [](Supervisor& p) { p.stop(at(9s)); },
         {"Close: stopped", "End Stopped: stopped"}},
        {"stopped while waiting", false, false,
         [](Supervisor& p) {
             // The failure moves the supervisor to Waiting, and its Retry is read away. No
             // connection is open in that state, so stopping gives an End without a Close.
             p.socketClosed(at(1s), "refused");
             p.takeActions();
             p.stop(at(2s));
         },
         {"End Stopped: stopped"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Delays are left in the script so that an End can't come from the strategy giving up: the
        // cases must end supervision although a retry was still to be had.
        PolicyRig rig({}, delays({1s, 1s}));
        rig.policy.start(at(0s), c.passyFirst);
        if (c.online) rig.policy.loginSucceeded(at(0s));
        rig.lines();
        c.happen(rig.policy);
        EXPECT_EQ(rig.lines(), c.expected);
        EXPECT_EQ(rig.policy.state(), State::Ended);
        EXPECT_EQ(rig.policy.nextWakeup(), std::nullopt);
        // Ended is final: nothing that happens later starts anything.
        rig.policy.socketClosed(at(100s), "late");
        // By 200 s any retry or deadline left over from before the end would be long due, so this
        // would show one that had not been dropped.
        rig.policy.timerFired(at(200s));
        rig.policy.start(at(300s), false);
        EXPECT_EQ(rig.lines(), Lines{});
    }
}

TEST(Supervisor, StoppingBeforeStartingEndsWithoutClosing) {
    PolicyRig rig;
    // Nothing has been opened yet, so there is nothing to close; a stop while logging in gives a
    // Close first.
    rig.policy.stop(at(0s));
    EXPECT_EQ(rig.lines(), Lines{"End Stopped: stopped"});
}

// Notices that do not belong to the current state change nothing.
TEST(Supervisor, NoticesOutOfPlaceAreIgnored) {
    PolicyRig rig({}, delays({1s}));
    rig.policy.start(at(0s), true);
    rig.lines();
    // During the fetch a closed socket is no failure: the outcome of the web flow decides the
    // attempt, and it may come after the close.
    rig.policy.socketClosed(at(1s), "the web server closed after its reply");
    rig.policy.loginDone(at(1s), loggedIn());
    // A 200 without a passy would end supervision as PasswordRefused if it answered the passy
    // request; as the outcome of another flow, Signup, it must not count.
    rig.policy.webFlowDone(at(1s), passyReply(std::nullopt, 200, WebFlow::Signup));
    EXPECT_EQ(rig.lines(), Lines{});
    EXPECT_EQ(rig.policy.state(), State::FetchingPassy);

    rig.policy.webFlowDone(at(2s), passyReply("P"));
    rig.policy.loginDone(at(3s), loggedIn());
    rig.lines();
    // While logging in this would end supervision, and the notice below would cause a retry during
    // the fetch; online, neither may touch the session.
    rig.policy.loginDone(at(4s), refused());
    rig.policy.webFlowDone(at(4s), noAnswer());
    EXPECT_EQ(rig.lines(), Lines{});
    EXPECT_EQ(rig.policy.state(), State::Online);
}

// A server that never answers: each wait ends in a new attempt, the attempt
// numbers count up, and each delay stays within its backoff ceiling.
TEST(Supervisor, AStoppedServerGivesAGrowingJitteredSchedule) {
    BackoffSettings b;
    // A fixed seed makes the jittered delays the same on every run.
    b.seed = 7;
    PolicyRig rig({}, std::make_unique<ExponentialBackoff>(b));
    // Used only for its ceilings. It is a separate object because the rig owns the strategy that
    // gives the delays.
    const ExponentialBackoff reference(b);
    rig.policy.start(at(0s), false);
    ASSERT_EQ(rig.lines(), Lines{"Connect 1"});
    TimePoint now = at(0s);
    for (int attempt = 1; attempt <= 10; ++attempt) {
        SCOPED_TRACE(attempt);
        // Each attempt fails at the instant it began, so the clock moves only by the delays
        // themselves.
        rig.policy.socketClosed(now, "Connection refused");
        const auto actions = rig.policy.takeActions();
        ASSERT_EQ(actions.size(), 1u);
        const auto& retry = std::get<supervise::Retry>(actions[0]);
        EXPECT_EQ(retry.attempt, attempt);
        EXPECT_LE(retry.delay, reference.ceiling(attempt));
        EXPECT_EQ(retry.at, now + retry.delay);
        EXPECT_EQ(rig.policy.nextWakeup(), retry.at);
        now = retry.at;
        // A wake-up exactly at the limit still fires, so this runs the retry and stops before the
        // new login's deadline. A Retry carries the number of the attempt that failed, the Connect
        // after it one more.
        EXPECT_EQ(rig.runUntil(now), Lines{"Connect " + std::to_string(attempt + 1)});
    }
}

TEST(Supervisor, TheStrategyIsAskedWithTheFailuresInARowAndMayGiveUp) {
    std::vector<int> asked;
    // The first failure waits 1 s (0 s to 1 s), the second 2 s (1 s to 3 s); the third finds the
    // script empty, which ends supervision.
    PolicyRig rig({}, delays({1s, 2s}, &asked));
    rig.policy.start(at(0s), false);
    rig.policy.socketClosed(at(0s), "refused");
    rig.runUntil(at(1s));
    rig.policy.socketClosed(at(1s), "refused");
    rig.runUntil(at(3s));
    rig.lines();
    rig.policy.socketClosed(at(3s), "refused");
    EXPECT_EQ(rig.lines(), Lines{"End GaveUp: gave up after 3 failed attempts; the last: refused"});
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
}

// A session that stayed up for the stable time starts the count afresh; a
// shorter one (a server that takes logins and drops them) does not.
TEST(Supervisor, OnlyAStableSessionResetsTheFailureCount) {
    struct Case {
        Duration online;
        int nextFailure;
    };
    // The default stable time is 60 s, and reaching it exactly is enough. One millisecond less
    // keeps the three earlier failures, so the drop counts as the fourth.
    for (const Case c : {Case{60s, 1}, Case{59999ms, 4}, Case{0s, 4}}) {
        SCOPED_TRACE(c.online.count());
        std::vector<int> asked;
        // Three delays for the refused attempts and one for the drop. Being zero, they let every
        // reconnect happen at 0 s.
        PolicyRig rig({}, delays({0s, 0s, 0s, 0s}, &asked));
        rig.policy.start(at(0s), false);
        for (int i = 0; i < 3; ++i) {
            rig.policy.socketClosed(at(0s), "refused");
            rig.runUntil(at(0s));
        }
        rig.policy.loginSucceeded(at(0s));
        rig.policy.socketClosed(at(0s) + c.online, "closed by the server");
        // The last count asked for is the one for the drop, after the three for the refusals.
        EXPECT_EQ(asked.back(), c.nextFailure);
    }
}

TEST(Supervisor, SettingsThatCannotWorkAreRefused) {
    // Starts from the defaults and changes one field, so each entry can be refused only for that
    // field.
    auto with = [](auto change) {
        SupervisorSettings s;
        change(s);
        return s;
    };
    // NaN needs its own entry because every ordered comparison with it is false, so a check such
    // as rate <= 0 would let it through.
    const std::vector<SupervisorSettings> bad{
        with([](auto& s) { s.rate = 0; }),
        with([](auto& s) { s.rate = -1; }),
        with([](auto& s) { s.rate = std::numeric_limits<double>::quiet_NaN(); }),
        with([](auto& s) { s.rate = std::numeric_limits<double>::infinity(); }),
        with([](auto& s) { s.burst = 0; }),
        with([](auto& s) { s.queueLimit = 0; }),
        with([](auto& s) { s.loginDeadline = 0s; }),
        with([](auto& s) { s.maxAge = -1s; }),
        with([](auto& s) { s.silenceTimeout = 0s; }),
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        // The index tells which entry failed: 0 to 3 are the rates, 4 the burst, 8 the silence
        // timeout.
        SCOPED_TRACE(i);
        EXPECT_THROW(Supervisor{bad[i]}, InvalidArgument);
    }
}

}  // namespace
}  // namespace parleybot::testing
