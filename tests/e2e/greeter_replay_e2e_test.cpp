// A greeter's session recorded against the reference server with a crowd,
// then replayed to a fresh greeter again and again with no server: it sends
// the same frames every time; a greeter whose answer changed fails with the
// first differing frame, decoded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "e2e_support.h"
#include "greeter.h"
#include "parleybot/runner.h"
#include "parleybot/testing/cassette.h"
#include "temp_file.h"

namespace parleybot::e2e {
namespace {

constexpr const char* kRoom = "http://rooms.test/tearoom";

int replaysWanted() {
    const char* text = std::getenv("PARLEYBOT_REPLAY_COUNT");
    return text ? std::atoi(text) : 1000;
}

// The greeter, as Alice or a guest, on a Runner that records; Bob enters
// and says hello.
void recordGreeterSession(const std::string& path, bool guest = false) {
    auto server = startServer(/*crowd=*/true);
    Loop loop;
    Greeter greeter(kRoom, 1);
    greeter.quiet = true;
    RunnerOptions options;
    options.recordTo = path;
    LoginDetails login;
    login.host = "127.0.0.1";
    login.port = server->chatPort();
    login.user = guest ? "Visitor" : kAlice.name;
    login.passy = guest ? "" : passyOf(kAlice);
    login.guest = guest;
    Runner runner(loop.io, login, std::move(options), &greeter);
    greeter.bot = &runner.bot();
    runner.start();
    ASSERT_TRUE(loop.runUntil([&] { return runner.bot().botRoomCount() > 0; }));

    TestBot bob(loop);
    ASSERT_TRUE(bob.loginAccount(server->chatPort(), kBob));
    bob.bot.rmgotoURL(kRoom, 1, false);
    ASSERT_TRUE(bob.waitForTalk("Welcome, Bob!"));
    bob.bot.actTalk("hello", "");
    ASSERT_TRUE(bob.waitForTalk("hello, Bob"));
    runner.stop();
    ASSERT_TRUE(loop.runUntil([&] { return runner.ended().has_value(); }));
}

// One replay to a greeter that answers with `answer`: the first difference, or nullopt.
std::optional<std::string> replay(const std::string& path, const std::string& answer, bool guest = false) {
    testing::Cassette cassette(path);
    Greeter greeter(kRoom, 1);
    greeter.quiet = true;
    greeter.answer = answer;
    ParleyBot bot(cassette, cassette.host(), &greeter);
    greeter.bot = &bot;
    // Where to and with which passy does not matter: the replay has no server.
    if (guest) {
        bot.Connect("127.0.0.1", 1, "Visitor", "", "", {}, {}, {}, {}, {}, 0, true);
    } else {
        bot.Connect("127.0.0.1", 1, kAlice.name, "", "not-the-passy");
    }
    if (cassette.play()) bot.Disconnect();
    return cassette.finish();
}

TEST(GreeterReplay, ARecordedSessionReplaysTheSameEveryTimeAndAChangedAnswerFails) {
    TempFile cassette("");
    recordGreeterSession(cassette.path);
    ASSERT_FALSE(HasFatalFailure());

    const int replays = replaysWanted();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < replays; ++i) {
        const auto failure = replay(cassette.path, "hello, ");
        ASSERT_EQ(failure, std::nullopt) << "replay " << i << ":\n" << *failure;
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    std::cout << replays << " replays, "
              << std::chrono::duration<double, std::micro>(spent).count() / std::max(replays, 1)
              << " us each\n";

    const auto changed = replay(cassette.path, "hi there, ");
    ASSERT_TRUE(changed.has_value());
    std::cout << "a changed answer fails so:\n" << *changed << "\n";
    EXPECT_NE(changed->find("recorded: the bot sends actTalk"), std::string::npos) << *changed;
    EXPECT_NE(changed->find("hello, Bob"), std::string::npos) << *changed;
    EXPECT_NE(changed->find("replayed: the bot sends actTalk"), std::string::npos) << *changed;
    EXPECT_NE(changed->find("hi there, Bob"), std::string::npos) << *changed;
}

// The guest's name has a drawn suffix: the replay seeds the draw as the
// recording did, so every replay sends the recorded name.
TEST(GreeterReplay, AGuestSendsTheRecordedNameInEveryReplay) {
    TempFile cassette("");
    recordGreeterSession(cassette.path, /*guest=*/true);
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 3; ++i) {
        const auto failure = replay(cassette.path, "hello, ", /*guest=*/true);
        ASSERT_EQ(failure, std::nullopt) << "replay " << i << ":\n" << *failure;
    }
}

}  // namespace
}  // namespace parleybot::e2e
