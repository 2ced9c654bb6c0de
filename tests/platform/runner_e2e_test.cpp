// The Runner against the reference server on loopback: a server stopped and
// started again on the same ports, a refused login, and commands paced
// through the Runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "child_process.h"
#include "e2e_support.h"
#include "temp_file.h"
#include "parleybot/runner.h"

namespace parleybot::e2e {
namespace {

constexpr const char* kRoom = "http://rooms.parleychat.example/e2e.html";

// The bot's events and the Runner's notices, in the order they came.
struct Recorder : testing::RecordingEvents, SupervisorEvents {
    std::vector<supervise::Retry> retries;
    std::vector<supervise::BackOnline> backs;
    std::vector<supervise::Dropped> drops;
    std::vector<supervise::End> ends;
    std::vector<std::string> notices;  // in order, for a failure message

    void retrying(const supervise::Retry& r) override {
        retries.push_back(r);
        notices.push_back("attempt " + std::to_string(r.attempt) + " failed (" + r.reason +
                          "); next in " + std::to_string(r.delay.count()) + " ms");
    }
    void backOnline(const supervise::BackOnline& b) override {
        backs.push_back(b);
        notices.push_back("back online after " + std::to_string(b.attempts) + " attempts");
    }
    void dropped(const supervise::Dropped& d) override { drops.push_back(d); }
    void ended(const supervise::End& e) override { ends.push_back(e); }

    bool heard(const std::string& text) const {
        for (const auto* e : of(DispatchId::actTalking))
            if (std::get<std::string>(e->args[2]) == text) return true;
        return false;
    }
    std::string story() const {
        std::string s;
        for (const auto& n : notices) s += n + "\n";
        for (const auto& n : names()) s += n + " ";
        return s;
    }
};


RunnerOptions quickRetries() {
    RunnerOptions o;
    BackoffSettings b;
    b.base = 200ms;
    b.cap = 800ms;
    b.seed = 11;
    o.strategy = std::make_shared<ExponentialBackoff>(b);
    return o;
}

// The reference server goes away and comes back on the same ports: the bot
// logs in again, is back in its room, and a talk sent through the Runner
// while it was offline arrives there (the server relays a talk to every
// occupant, the speaker included).
TEST(Runner, StaysOnlineAcrossAServerRestart) {
    Loop loop;
    auto server = startServer();
    const std::uint16_t chatPort = server->chatPort(), webPort = server->webPort();
    Recorder seen;
    Runner runner(loop.io, aliceLogin(chatPort), quickRetries(), &seen, &seen);
    runner.goToRoom({kRoom, 1});
    runner.start();
    ASSERT_TRUE(loop.runUntil([&] { return seen.count(DispatchId::roomChange) == 1; }, 10s))
        << seen.story();

    server.reset();
    ASSERT_TRUE(loop.runUntil([&] { return !seen.retries.empty(); })) << seen.story();
    runner.send("actTalk", [](ParleyBot& b) { b.actTalk("queued while offline", ""); });
    // At least one attempt meets the closed port before the server is back.
    ASSERT_TRUE(loop.runUntil([&] { return seen.retries.size() >= 2; })) << seen.story();
    parley::server::ServerOptions again;
    again.chatPort = chatPort;
    again.webPort = webPort;
    server = startServer(again);

    ASSERT_TRUE(loop.runUntil([&] { return seen.heard("queued while offline"); }, 15s))
        << seen.story();
    EXPECT_EQ(seen.count(DispatchId::Connected), 2u);
    EXPECT_EQ(seen.count(DispatchId::roomChange), 2u);
    ASSERT_EQ(seen.backs.size(), 1u);
    EXPECT_EQ(seen.backs[0].attempts, static_cast<int>(seen.retries.size()));
    EXPECT_TRUE(seen.drops.empty());
    EXPECT_EQ(runner.supervisor().state(), Supervisor::State::Online);
    // The schedule this run met, for the record.
    std::cout << seen.story() << "\n";
    for (const auto& r : seen.retries) EXPECT_LE(r.delay, 800ms);
}

TEST(Runner, ARefusedLoginEndsSupervisionAndRunReturns) {
    auto server = startServer();
    LoginDetails wrong = aliceLogin(server->chatPort());
    wrong.passy = "0123456789ABCDEF";
    Recorder seen;
    RunnerOptions o = quickRetries();
    BackoffSettings once;
    once.maxAttempts = 1;  // bounds the test if the refusal went unheard
    o.strategy = std::make_shared<ExponentialBackoff>(once);
    o.supervision.loginDeadline = 5s;
    Runner runner(wrong, std::move(o), &seen, &seen);
    const supervise::End end = runner.run();
    EXPECT_EQ(end.reason, supervise::EndReason::LoginRefused);
    EXPECT_TRUE(seen.retries.empty());
    EXPECT_EQ(runner.socket().State(), Socket::kClosed);
}

// Nothing listens: each attempt is refused, the delays stay within their
// ceilings, and the attempt limit ends it.
TEST(Runner, GivesUpAtTheAttemptLimitAgainstAStoppedServer) {
    std::uint16_t port;
    {
        auto server = startServer();
        port = server->chatPort();
    }
    RunnerOptions o = quickRetries();
    BackoffSettings b;
    b.base = 50ms;
    b.cap = 200ms;
    b.maxAttempts = 4;
    b.seed = 3;
    o.strategy = std::make_shared<ExponentialBackoff>(b);
    Recorder seen;
    Runner runner(aliceLogin(port), std::move(o), &seen, &seen);
    const supervise::End end = runner.run();
    EXPECT_EQ(end.reason, supervise::EndReason::GaveUp);
    ASSERT_EQ(seen.retries.size(), 3u) << seen.story();
    const ExponentialBackoff reference(b);
    for (std::size_t i = 0; i < seen.retries.size(); ++i) {
        EXPECT_EQ(seen.retries[i].attempt, static_cast<int>(i + 1));
        EXPECT_LE(seen.retries[i].delay, reference.ceiling(static_cast<int>(i + 1)));
    }
    EXPECT_NE(end.text.find("gave up after 4 failed attempts"), std::string::npos) << end.text;
}

// Values the login frames cannot carry are named before any connection:
// the Runner ends supervision at once instead of failing every handshake.
TEST(Runner, DetailsTheLoginCannotCarryEndItBeforeConnecting) {
    const TempFile picture(std::string(1000, 'p'));
    const TempFile hugePicture(std::string(100'000, 'p'));
    struct Case {
        const char* what;
        void (*change)(LoginDetails&, const std::string& picture, const std::string& huge);
        std::string problem;  // empty: none
    };
    const std::vector<Case> cases{
        {"as given", [](LoginDetails&, const std::string&, const std::string&) {}, ""},
        {"a picture", [](LoginDetails& d, const std::string& p, const std::string&) { d.avatarFile = p; }, ""},
        {"a 255-byte name", [](LoginDetails& d, const std::string&, const std::string&) { d.user.assign(255, 'n'); }, ""},
        {"a 256-byte name", [](LoginDetails& d, const std::string&, const std::string&) { d.user.assign(256, 'n'); },
         "the user name is 256 bytes; the login carries at most 255"},
        {"a guest's 250-byte name", [](LoginDetails& d, const std::string&, const std::string&) {
             d.user.assign(250, 'n');
             d.guest = true;
         }, "the user name is 250 bytes; the login carries at most 245"},
        {"a 70,000-byte name", [](LoginDetails& d, const std::string&, const std::string&) { d.user.assign(70'000, 'n'); },
         "the user name is 70000 bytes"},
        {"a 254-byte passy", [](LoginDetails& d, const std::string&, const std::string&) { d.passy.assign(254, 'P'); },
         "the passy is 254 bytes; the login carries at most 253"},
        {"a 70,000-byte identity name", [](LoginDetails& d, const std::string&, const std::string&) { d.idName.assign(70'000, 'i'); },
         "the identity name is 70000 bytes; the login carries at most 65535"},
        {"a 65,536-byte location", [](LoginDetails& d, const std::string&, const std::string&) { d.idLocation.assign(65'536, 'l'); },
         "the identity location is 65536 bytes"},
        {"a 100 KB avatar", [](LoginDetails& d, const std::string&, const std::string& h) { d.avatarFile = h; },
         "is 100000 bytes; the login carries at most 65535"},
        {"a missing avatar", [](LoginDetails& d, const std::string&, const std::string&) { d.avatarFile = "/nonexistent/av.bmp"; },
         "the avatar file /nonexistent/av.bmp does not exist"},
        {"a directory", [](LoginDetails& d, const std::string&, const std::string&) { d.avatarFile = "/tmp"; },
         "the avatar /tmp is not a regular file"},
        {"a device", [](LoginDetails& d, const std::string&, const std::string&) { d.avatarFile = "/dev/zero"; },
         "the avatar /dev/zero is not a regular file"},
    };
    for (const auto& c : cases) {
        LoginDetails d = aliceLogin(9);
        c.change(d, picture.path, hugePicture.path);
        const auto problem = loginProblem(d);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, std::nullopt) << c.what;
            continue;
        }
        ASSERT_TRUE(problem) << c.what;
        EXPECT_NE(problem->find(c.problem), std::string::npos) << c.what << ": " << *problem;

        Recorder seen;
        Runner runner(d, quickRetries(), &seen, &seen);
        const supervise::End end = runner.run();
        EXPECT_EQ(end.reason, supervise::EndReason::CannotConnect) << c.what;
        EXPECT_EQ(end.text.find(*problem) == std::string::npos, false) << c.what << ": " << end.text;
        EXPECT_TRUE(seen.retries.empty()) << c.what;
        EXPECT_EQ(seen.count(DispatchId::Connected), 0u) << c.what;
    }
}

// Commands through the Runner leave at the bucket's pace and in order;
// direct calls on the bot are not paced.
TEST(Runner, CommandsSentThroughItArriveInOrder) {
    Loop loop;
    auto server = startServer();
    Recorder seen;
    RunnerOptions o = quickRetries();
    o.supervision.rate = 50;
    o.supervision.burst = 5;
    Runner runner(loop.io, aliceLogin(server->chatPort()), std::move(o), &seen, &seen);
    runner.goToRoom({kRoom, 1});
    runner.start();
    ASSERT_TRUE(loop.runUntil([&] { return seen.count(DispatchId::roomChange) == 1; }, 10s));
    for (int i = 0; i < 30; ++i) {
        const std::string text = "paced " + std::to_string(i);
        runner.send("actTalk", [text](ParleyBot& b) { b.actTalk(text, ""); });
    }
    EXPECT_GE(runner.supervisor().queued(), 20u);  // the burst of 5 went, the rest wait
    ASSERT_TRUE(loop.runUntil([&] { return seen.heard("paced 29"); }, 10s)) << seen.story();
    std::vector<std::string> order;
    for (const auto* e : seen.of(DispatchId::actTalking)) {
        const auto& text = std::get<std::string>(e->args[2]);
        if (text.starts_with("paced ")) order.push_back(text);
    }
    ASSERT_EQ(order.size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(order[i], "paced " + std::to_string(i));
}

// A bot alone in a quiet room, with a short silence timeout: every quiet
// spell is probed, the server answers, and the session is never dropped.
TEST(Runner, AQuietButLiveRoomNeverReconnects) {
    Loop loop;
    auto server = startServer();
    Recorder seen;
    RunnerOptions o = quickRetries();
    o.supervision.silenceTimeout = 300ms;
    Runner runner(loop.io, aliceLogin(server->chatPort()), std::move(o), &seen, &seen);
    runner.goToRoom({kRoom, 1});
    runner.start();
    ASSERT_TRUE(loop.runUntil([&] { return seen.count(DispatchId::roomChange) == 1; }, 10s));
    // Ten timeouts' worth of quiet, in which the probes are answered.
    ASSERT_TRUE(loop.runUntil([&] { return seen.count(DispatchId::idFounduser) >= 5; }, 20s))
        << seen.story();
    loop.runFor(1s);
    EXPECT_TRUE(seen.retries.empty()) << seen.story();
    EXPECT_TRUE(seen.ends.empty());
    EXPECT_EQ(seen.count(DispatchId::Connected), 1u);
    EXPECT_EQ(runner.supervisor().state(), Supervisor::State::Online);
    runner.stop();
    loop.runFor(100ms);
}

// The example bot, a program of its own, outlives a restart of the server:
// it is back in its room and answers there.
TEST(Runner, TheSteadyBotExampleStaysOnlineAcrossAServerRestart) {
    Loop loop;
    auto server = startServer();
    const std::uint16_t chatPort = server->chatPort(), webPort = server->webPort();
    parley::server::ServerOptions again;
    again.chatPort = chatPort;
    again.webPort = webPort;
    // The child would inherit the server's listening sockets (and keep the
    // ports taken): the server is started again only once the bot runs.
    server.reset();
    Child bot({PARLEYBOT_STEADY_BOT_PATH, "127.0.0.1", std::to_string(chatPort), kAlice.name,
               passyOf(kAlice), kRoom});
    server = startServer(again);
    std::string out;
    auto readUntil = [&](const std::string& text) {
        while (auto l = bot.line(10s)) {
            out += *l + "\n";
            if (l->find(text) != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_TRUE(readUntil("logged in as Alice")) << out;
    server.reset();
    ASSERT_TRUE(readUntil("failed")) << out;
    server = startServer(again);
    ASSERT_TRUE(readUntil("back online")) << out;

    // Bob asks the time in the room; the bot, back there, answers.
    TestBot bob(loop);
    ASSERT_TRUE(bob.loginAccount(chatPort, kBob));
    bob.bot.rmgotoURL(kRoom, 1, true);
    ASSERT_TRUE(bob.waitFor(DispatchId::roomChange));
    bob.bot.actTalk("time", "");
    ASSERT_TRUE(loop.runUntil([&] {
        for (const auto& t : bob.talks())
            if (t.text.starts_with("it is ")) return true;
        return false;
    })) << out;
    bot.interrupt();
    EXPECT_EQ(bot.exitCode(), 0) << out + bot.rest(2s);
}

}  // namespace
}  // namespace parleybot::e2e
