// Bots in a room of the reference server, over loopback TCP: listings,
// arrivals and departures, talk (with the trigger text's advertisement),
// movement, identity changes, avatars and the scripted crowd.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_support.h"

namespace parleybot::e2e {
namespace {

constexpr const char* kLobby = "http://rooms.test/lobby";
constexpr const char* kTrigger = "quietbadgerfoundsevenbluepebblesnow";
constexpr const char* kAdvertLead = "I'm a parleybot v1.0 bot, available from ";

class RoomsE2E : public ::testing::Test {
protected:
    explicit RoomsE2E(bool crowd = false) : server(startServer(crowd)) {}
    void SetUp() override {
        ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice));
        ASSERT_TRUE(bob.loginAccount(server->chatPort(), kBob));
    }
    // Sends the bot to the lobby and waits for its listing.
    void enterLobby(TestBot& b) {
        std::size_t before = b.events.count(DispatchId::roomChange);
        b.bot.rmgotoURL(kLobby, 7, false);
        ASSERT_TRUE(b.waitFor(DispatchId::roomChange, before + 1));
    }
    // Shown on failure: a counter one ahead of the room's instance number
    // means the listing was handled inside rmgotoURL's post-send yield, and
    // the control's increment after it left botRoomCount past the room's.
    std::string counters() const {
        return "botRoomCount: Alice " + std::to_string(alice.bot.botRoomCount()) + ", Bob " +
               std::to_string(bob.bot.botRoomCount());
    }
    bool sawAdvertFrom(const TestBot& b, const std::string& sid) {
        auto all = b.talks();
        return std::any_of(all.begin(), all.end(), [&](const TestBot::Talk& t) {
            return t.from == sid && t.text.rfind(kAdvertLead, 0) == 0 &&
                   t.gesture == "Shameless Plug";
        });
    }

    std::unique_ptr<parley::server::ReferenceServer> server;
    Loop loop;
    TestBot alice{loop};
    TestBot bob{loop};
};

TEST_F(RoomsE2E, TwoBotsInOneRoomSeeEachOtherArrive) {
    enterLobby(alice);
    EXPECT_TRUE(alice.sawEnter("Alice"));  // the listing holds everyone present
    enterLobby(bob);
    EXPECT_TRUE(bob.sawEnter("Alice"));
    EXPECT_TRUE(bob.sawEnter("Bob"));
    ASSERT_TRUE(loop.runUntil([&] { return alice.sawEnter("Bob"); }));

    // One room instance: the same three room SIDs for both, and a counter
    // that the next talk will match.
    EXPECT_EQ(alice.bot.RoomSidcorridor(), bob.bot.RoomSidcorridor());
    EXPECT_EQ(alice.bot.RoomSidin(), bob.bot.RoomSidin());
    EXPECT_EQ(alice.bot.RoomSidout(), bob.bot.RoomSidout());
    EXPECT_NE(alice.bot.RoomSidcorridor(), "0 0 0 0");
    EXPECT_EQ(alice.bot.botRoomCount(), 1) << counters();
    EXPECT_EQ(bob.events.text(DispatchId::roomChange, 4), std::string(kLobby) + " [7]");
}

TEST_F(RoomsE2E, TalkReachesTheOtherBotWithTheExactText) {
    enterLobby(alice);
    enterLobby(bob);
    alice.bot.actTalk("hello, Bob: how are you?", "wave");
    ASSERT_TRUE(bob.waitForTalk("hello, Bob: how are you?")) << counters();
    auto heard = bob.talks().back();
    EXPECT_EQ(heard.from, alice.bot.sidMine());
    EXPECT_EQ(heard.to, alice.bot.RoomSidcorridor());
    EXPECT_EQ(heard.gesture, "wave");
    // The speaker hears itself too.
    EXPECT_TRUE(alice.waitForTalk("hello, Bob: how are you?"));
}

TEST_F(RoomsE2E, TriggerTextGetsTheAdvertisementBack) {
    enterLobby(alice);
    enterLobby(bob);
    alice.bot.actTalk(kTrigger, "");
    ASSERT_TRUE(loop.runUntil([&] { return sawAdvertFrom(alice, bob.bot.sidMine()); }))
        << counters();
    // Alice heard her own trigger as well, and answered it.
    EXPECT_TRUE(loop.runUntil([&] { return sawAdvertFrom(bob, alice.bot.sidMine()); }))
        << counters();
}

TEST_F(RoomsE2E, MoveIsSeenAsActMovement) {
    enterLobby(alice);
    enterLobby(bob);
    bob.bot.actEnterRoom("", 300, 200);
    ASSERT_TRUE(alice.waitFor(DispatchId::actMovement));
    const EventRecord* move = alice.events.of(DispatchId::actMovement).back();
    EXPECT_EQ(std::get<std::string>(move->args[0]), bob.bot.sidMine());
    EXPECT_EQ(std::get<std::string>(move->args[1]), alice.bot.RoomSidout());
    EXPECT_EQ(std::get<std::string>(move->args[2]), "2 1 44 0 200");
}

TEST_F(RoomsE2E, LeavingIsSeenAsADeparture) {
    enterLobby(alice);
    enterLobby(bob);
    std::string bobSid = bob.bot.sidMine();
    bob.bot.rmgotoURL("http://rooms.test/garden", 1, false);
    ASSERT_TRUE(alice.waitFor(DispatchId::roomExiting));
    EXPECT_EQ(alice.events.text(DispatchId::roomExiting, 0), bobSid);

    enterLobby(bob);
    ASSERT_TRUE(loop.runUntil([&] { return alice.entered().size() >= 3; }));
    bob.bot.Disconnect();
    ASSERT_TRUE(alice.waitFor(DispatchId::roomExiting, 2));
    EXPECT_EQ(alice.events.text(DispatchId::roomExiting, 0, 1), bobSid);
}

TEST_F(RoomsE2E, IdentityChangesAndAvatarsAreRelayed) {
    enterLobby(alice);
    enterLobby(bob);
    bob.bot.idSetID("Robert", "Harbour", "robert@example.test");
    ASSERT_TRUE(alice.waitFor(DispatchId::idChange));
    EXPECT_EQ(alice.events.text(DispatchId::idChange, 0), bob.bot.sidMine());
    EXPECT_EQ(alice.events.text(DispatchId::idChange, 1), "Robert");
    EXPECT_EQ(alice.events.text(DispatchId::idChange, 2), "Harbour");
    EXPECT_EQ(alice.events.text(DispatchId::idChange, 3), "robert@example.test");

    alice.bot.idRequestAV(bob.bot.sidMine(), 0);
    ASSERT_TRUE(alice.waitFor(DispatchId::idAVloaded));
    EXPECT_EQ(alice.events.text(DispatchId::idAVloaded, 0), bob.bot.sidMine());
    std::string picture = alice.events.text(DispatchId::idAVloaded, 2);
    EXPECT_EQ(picture.size(), 315u);  // the default avatar Bob logged in with
    EXPECT_EQ(picture.substr(0, 6), "GIF89a");
}

class CrowdE2E : public RoomsE2E {
protected:
    CrowdE2E() : RoomsE2E(true) {}
};

TEST_F(CrowdE2E, CrowdIsListedGreetsAndSaysTheTriggerOnRequest) {
    enterLobby(alice);
    for (const char* name : {"Mara", "Tobin", "Quill", "Alice"}) {
        EXPECT_TRUE(alice.sawEnter(name)) << name;
    }
    ASSERT_TRUE(alice.waitForTalk("Hello, Alice!")) << counters();

    alice.bot.actTalk("crowd: say trigger", "");
    ASSERT_TRUE(alice.waitForTalk(kTrigger)) << counters();
    EXPECT_TRUE(loop.runUntil([&] { return sawAdvertFrom(alice, alice.bot.sidMine()); }));

    alice.bot.actTalk("crowd: move", "");
    EXPECT_TRUE(alice.waitFor(DispatchId::actMovement));
}

}  // namespace
}  // namespace parleybot::e2e
