// What the reference chat server writes to a client, over loopback TCP:
// a burst of room events reaches every listener whole and in order, however
// the server groups its writes, and a client that reads nothing is dropped
// once the bytes waiting for it pass the server's bound, its room told.
// The burst is also sent through a server that holds each session's output
// for a while (and writes it early once enough has gathered): nothing is
// lost, reordered or left waiting.
#include <gtest/gtest.h>

#include <string>

#include "chat/world.h"
#include "e2e_support.h"

namespace parleybot::e2e {
namespace {

constexpr const char* kLobby = "http://rooms.test/lobby";

void enterLobby(TestBot& b) {
    const std::size_t before = b.events.count(DispatchId::roomChange);
    b.bot.rmgotoURL(kLobby, 1, false);
    ASSERT_TRUE(b.waitFor(DispatchId::roomChange, before + 1));
}

parley::server::chat::WriteHold writtenAtOnce() { return {}; }
parley::server::chat::WriteHold heldBriefly() { return {std::chrono::milliseconds(5), 300}; }

std::unique_ptr<parley::server::ReferenceServer> serverHolding(parley::server::chat::WriteHold hold) {
    parley::server::ServerOptions options;
    options.writeHold = hold;
    return startServer(options);
}

// Alice and Bob logged in on a server of their own, both in the lobby.
class ServerOutput : public ::testing::TestWithParam<parley::server::chat::WriteHold (*)()> {
protected:
    void SetUp() override {
        ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice));
        ASSERT_TRUE(bob.loginAccount(server->chatPort(), kBob));
        enterLobby(alice);
        enterLobby(bob);
    }

    std::unique_ptr<parley::server::ReferenceServer> server = serverHolding(GetParam()());
    Loop loop;
    TestBot alice{loop}, bob{loop};
};

TEST_P(ServerOutput, ABurstOfTalksReachesTheListenerWholeAndInOrder) {
    constexpr int kTalks = 400;
    for (int i = 0; i < kTalks; ++i) alice.bot.actTalk("burst " + std::to_string(i), "");
    ASSERT_TRUE(bob.waitForTalk("burst " + std::to_string(kTalks - 1), 20s));
    std::vector<std::string> heard;
    for (const auto& t : bob.talks()) heard.push_back(t.text);
    std::vector<std::string> said;
    for (int i = 0; i < kTalks; ++i) said.push_back("burst " + std::to_string(i));
    EXPECT_EQ(heard, said);
}

TEST_P(ServerOutput, AClientThatReadsNothingIsDroppedOnceItsQueuePassesTheBound) {
    // From here on nobody reads (the loop does not run) while the server
    // queues frames of 1 MiB for Bob: the bound (16 MiB) plus what the
    // sockets take must be reached well before 64 of them.
    const std::string payload(1u << 20, 'x');
    int sent = 0;
    bool listed = true;
    while (listed && sent < 64) {
        server->withWorld([&](parley::server::chat::World& w) {
            auto* c = w.byName("Bob");
            listed = c != nullptr;
            if (c) w.send(*c, payload);
        });
        sent += listed ? 1 : 0;
    }
    EXPECT_FALSE(listed) << "still connected after " << sent << " MiB";
    EXPECT_GE(sent, 16);
    const auto names = server->loggedIn();
    EXPECT_EQ(names, std::vector<std::string>{"Alice"});
    // Alice reads again: she hears Bob leave the room.
    EXPECT_TRUE(alice.waitFor(DispatchId::roomExiting));
}

INSTANTIATE_TEST_SUITE_P(WriteHold, ServerOutput, ::testing::Values(&writtenAtOnce, &heldBriefly),
                         [](const auto& info) { return info.index == 0 ? "WrittenAtOnce" : "HeldBriefly"; });

}  // namespace
}  // namespace parleybot::e2e
