// Two bots on the reference server over loopback TCP: a group started in a
// room, a hook, a buddy list and the buddy statuses of a logout and a login,
// and a server advert.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace parleybot::e2e {
namespace {

// Each test gets a fresh fixture, so it starts with a new server and two bots just logged in. Both
// bots run on the one loop, so waiting on either also moves the other forward. A failed assertion
// in SetUp keeps the test body from running.
class GroupsBuddiesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice));
        ASSERT_TRUE(bob.loginAccount(server->chatPort(), kBob));
    }

    // Alice goes in first and Bob follows only after her room change, so his entry happens while
    // she is there to see it. The last wait is for her view of him, since Bob's own room change
    // does not show that Alice has heard of it.
    void bothIn(const std::string& room) {
        alice.bot.rmgotoURL(room, 1, true);
        ASSERT_TRUE(alice.waitFor(DispatchId::roomChange));
        bob.bot.rmgotoURL(room, 1, true);
        ASSERT_TRUE(bob.waitFor(DispatchId::roomChange));
        ASSERT_TRUE(alice.loop.runUntil([&] { return alice.sawEnter("Bob"); }));
    }

    // The order of these members matters: the bots are built on the loop, so it comes before them,
    // and destruction in reverse order ends the bots before the loop and the server.
    std::unique_ptr<parley::server::ReferenceServer> server = startServer();
    Loop loop;
    TestBot alice{loop};
    TestBot bob{loop};
};

TEST_F(GroupsBuddiesE2E, SpawnedGroupIsSeenByTheRoom) {
    bothIn("hall");
    alice.bot.grpSpawn("chess club", 4, "", "", "");
    ASSERT_TRUE(bob.waitFor(DispatchId::grpStarted));
    const auto* started = bob.events.of(DispatchId::grpStarted).at(0);
    EXPECT_EQ(std::get<std::string>(started->args[0]), alice.bot.sidMine());
    std::string groupSid = std::get<std::string>(started->args[1]);
    EXPECT_NE(groupSid, "0 0 0 0");
    const auto& group = std::get<Group>(started->args[2]);
    EXPECT_EQ(group.groupName, "chess club");
    EXPECT_EQ(group.groupSize, 4);
    // The starter hears it too, and so learns its group.
    ASSERT_TRUE(alice.waitFor(DispatchId::grpStarted));
    // Both bots must be told the same group id, so the one Bob heard is compared with Alice's
    // copy.
    EXPECT_EQ(alice.events.text(DispatchId::grpStarted, 1), groupSid);
}

TEST_F(GroupsBuddiesE2E, HookReachesItsTarget) {
    bothIn("hall");
    alice.bot.trgHook(bob.bot.sidMine(), "hug");
    ASSERT_TRUE(bob.waitFor(DispatchId::grpHookStart));
    // Bob passed nothing here: the first argument he hears is Alice's id, the sender's, while
    // trgHook was given his.
    EXPECT_EQ(bob.events.text(DispatchId::grpHookStart, 0), alice.bot.sidMine());  // Target
    EXPECT_EQ(bob.events.text(DispatchId::grpHookStart, 1), "hug");
    EXPECT_EQ(bob.events.number(DispatchId::grpHookStart, 2), 2);
    EXPECT_NE(bob.events.text(DispatchId::grpHookStart, 3), "0 0 0 0");
}

TEST_F(GroupsBuddiesE2E, BuddyStatusesFollowALogoutAndALogin) {
    // Each name follows its length in two bytes, high byte first: 0, 5 for "alice" and 0, 6 for
    // "nobody". The lower-case "alice" still has to match, and the event gives the name as
    // "Alice".
    std::string users = testing::bytesOf({0, 5}) + "alice" + testing::bytesOf({0, 6}) + "nobody";
    bob.bot.palSubmitUserList(2, users);
    ASSERT_TRUE(bob.waitFor(DispatchId::palUserOnline));  // the list: Alice is online
    EXPECT_EQ(bob.events.text(DispatchId::palUserOnline, 0), "Alice");
    EXPECT_EQ(bob.events.text(DispatchId::palUserOnline, 1), alice.bot.sidMine());

    // Saved before the logout, because the offline event must name the session that ended and
    // Alice's id is read anew after her second login.
    std::string firstSid = alice.bot.sidMine();
    alice.bot.Disconnect();
    ASSERT_TRUE(bob.waitFor(DispatchId::palUserOffline));
    EXPECT_EQ(bob.events.text(DispatchId::palUserOffline, 0), "Alice");
    EXPECT_EQ(bob.events.text(DispatchId::palUserOffline, 1), firstSid);

    // Only Alice's record is cleared. Bob's keeps the first online event, so the wait asks for two
    // and the checks read the one at index 1.
    alice.events.clear();
    ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice));
    ASSERT_TRUE(bob.waitFor(DispatchId::palUserOnline, 2));
    EXPECT_EQ(bob.events.text(DispatchId::palUserOnline, 0, 1), "Alice");
    EXPECT_EQ(bob.events.text(DispatchId::palUserOnline, 1, 1), alice.bot.sidMine());
}

TEST_F(GroupsBuddiesE2E, ServerAdvertReachesTheNamedBot) {
    // Bob's Connected comes once his identity is sent; the server counts him
    // in when that identity arrives.
    ASSERT_TRUE(loop.runUntil([&] { return server->loggedIn().size() == 2; }));
    ASSERT_TRUE(server->sendAdvert("Bob", "http://ads.test/", "Try it", "http://ads.test/p.gif",
                                   "GIF89a", "\x01\x02"));
    ASSERT_TRUE(bob.waitFor(DispatchId::serverAdvert));
    EXPECT_EQ(bob.events.text(DispatchId::serverAdvert, 0), "http://ads.test/");
    EXPECT_EQ(bob.events.text(DispatchId::serverAdvert, 1), "Try it");
    EXPECT_EQ(bob.events.text(DispatchId::serverAdvert, 2), "http://ads.test/p.gif");
    EXPECT_EQ(bob.events.text(DispatchId::serverAdvert, 3), "GIF89a");
    EXPECT_EQ(bob.events.text(DispatchId::serverAdvert, 4), "\x01\x02");
    // Alice is logged in to the same server, so this shows that the name picks the receiver.
    EXPECT_EQ(alice.events.count(DispatchId::serverAdvert), 0u);
}

}  // namespace
}  // namespace parleybot::e2e
