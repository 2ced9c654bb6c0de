// Two bots on the reference server over loopback TCP: an instant message with
// a gesture, a search that finds a user in a room, and a search for nobody.
#include <gtest/gtest.h>

#include "codec/sid.h"
#include "e2e_support.h"

namespace parleybot::e2e {
namespace {

// The four raw bytes of a SID text, as usrIM carries SIDs.
std::string rawSid(const std::string& text) { return codec::sidBytes(codec::sidFromText(text)); }

class PeopleE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice));
        ASSERT_TRUE(bob.loginAccount(server->chatPort(), kBob));
    }

    std::unique_ptr<parley::server::ReferenceServer> server = startServer();
    Loop loop;
    TestBot alice{loop};
    TestBot bob{loop};
};

TEST_F(PeopleE2E, InstantMessageWithAGestureCarriesTheRawSids) {
    alice.bot.trgIM(bob.bot.sidMine(), "hello, Bob", "wave");
    ASSERT_TRUE(bob.waitFor(DispatchId::usrIM));
    const auto& im = bob.events;
    EXPECT_EQ(im.text(DispatchId::usrIM, 0), rawSid(alice.bot.sidMine()));  // sidFrom
    EXPECT_EQ(im.text(DispatchId::usrIM, 1), rawSid(bob.bot.sidMine()));    // sidTo
    EXPECT_EQ(im.text(DispatchId::usrIM, 3), "Alice");                      // nameFrom
    EXPECT_EQ(im.text(DispatchId::usrIM, 5), "hello, Bob");
    EXPECT_EQ(im.text(DispatchId::usrIM, 6), testing::bytesOf({1, 0, 4}) + "wave");
    EXPECT_EQ(alice.events.count(DispatchId::usrIM), 0u);
}

TEST_F(PeopleE2E, SearchFindsTheUserAndTheRoomItIsIn) {
    alice.bot.rmgotoURL("lobby", 3, true);
    ASSERT_TRUE(alice.waitFor(DispatchId::roomChange));

    bob.bot.idSearchforuser("alice", true, false);
    ASSERT_TRUE(bob.waitFor(DispatchId::idFounduser));
    loop.runFor(50ms);  // nothing more follows
    auto found = bob.events.of(DispatchId::idFounduser);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::get<std::int32_t>(found[0]->args[0]), 1);  // usrOrder
    EXPECT_EQ(std::get<std::int32_t>(found[0]->args[1]), 1);  // usrTotal
    const auto& user = std::get<LocatedUser>(found[0]->args[2]);
    EXPECT_EQ(user.name, "Alice");
    EXPECT_EQ(user.sID, alice.bot.sidMine());
    EXPECT_EQ(user.type, "1 0");
    EXPECT_EQ(user.roomURL, "lobby");
    EXPECT_EQ(user.roomName, "lobby");
}

TEST_F(PeopleE2E, SearchForNobodyGivesTheSingleEmptyResult) {
    bob.bot.idSearchforuser("nobody-at-all", false, false);
    ASSERT_TRUE(bob.waitFor(DispatchId::idFounduser));
    loop.runFor(50ms);
    auto found = bob.events.of(DispatchId::idFounduser);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::get<std::int32_t>(found[0]->args[0]), 0);
    EXPECT_EQ(std::get<std::int32_t>(found[0]->args[1]), 0);
    const auto& user = std::get<LocatedUser>(found[0]->args[2]);
    EXPECT_EQ(user.sID, "0 0 0 0");
    EXPECT_EQ(user.name, "");
}

}  // namespace
}  // namespace parleybot::e2e
