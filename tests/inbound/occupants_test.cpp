// Room events about one occupant: movement (and the end of the bot's group),
// talk (and the advertisement reply), identity changes and avatar data.
#include "codec/sid.h"
#include "commands/room_actions.h"
#include "inbound_test_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

// Counts the frames sent by the time each event is raised.
struct OrderedEvents : RecordingEvents {
    // Must point at the rig's socket before the first event, since onEvent reads it without a
    // check.
    const FakeSocket* socket = nullptr;
    std::vector<std::size_t> sentBefore;
    void onEvent(const Event& e) override {
        // Entry i is the number of frames already sent when the i-th event with a dispatch ID was
        // raised; events without one add no entry.
        if (dispatchIdOf(e)) sentBefore.push_back(socket->sent.size());
        RecordingEvents::onEvent(e);
    }
};

struct Rig : InboundRig<OrderedEvents> {
    // The pointer refers to this rig's own socket, so a copied Rig would still count the frames of
    // the first.
    Rig() { events.socket = &socket; }
};

// --- movement ---

struct MoveCase : NamedCase {
    std::string starter;  // groupStarterSid before
    sidNo group;          // sidGroup before
    std::string from, to, block;
    Names names;
    std::string XY;
    sidNo groupAfter;
    std::size_t yields = 0;  // XY is rendered like AsctoHex: once per byte above 200
};

const sidNo kGroup{0, 0, 1, 2};

class InboundMovement : public ::testing::TestWithParam<MoveCase> {};

TEST_P(InboundMovement, ReportsTheMoveAndEndsTheGroupOnlyWhenItsStarterLeavesIt) {
    const MoveCase& c = GetParam();
    Rig r;
    r.s.chat.groupStarterSid = c.starter;
    r.s.chat.sidGroup = c.group;
    inbound::movement(r.s, r.io, roomEvent(0, c.from, 6, c.to + c.block));
    EXPECT_EQ(r.events.names(), c.names);
    const auto moves = r.events.of(DispatchId::actMovement);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0]->args, (Args{codec::sidTextOfBytes(c.from), codec::sidTextOfBytes(c.to), c.XY}));
    // Both hook-end cases have the starter 1 2 3 4, which is why the text can be fixed here. A
    // case with another starter would need its own.
    if (c.names.size() == 2) {
        EXPECT_EQ(r.events.text(DispatchId::grpHookEnd, 0), "1 2 3 4");
    }
    EXPECT_EQ(r.s.chat.sidGroup, c.groupAfter);
    // The starter's text outlives the group. That is why StarterAgainAfterTheEnd raises grpHookEnd
    // a second time: the text still matches the mover, and the cleared group 0 0 0 0 differs from
    // the destination 7 0 0 1. A move into 0 0 0 0 equals the cleared group and raises only the
    // movement.
    EXPECT_EQ(r.s.chat.groupStarterSid, c.starter);
    EXPECT_EQ(r.host.yields, c.yields);
}

// Count 2, then two 16-bit values, high byte first: 1 * 256 + 44 = 300 and 0 * 256 + 200 = 200.
// The XY text gives the block's bytes, "2 1 44 0 200", not these two values.
const std::string kPoint = bytesOf({2, 1, 44, 0, 200});  // x 300, y 200
const std::string kStarter = sid(1, 2, 3, 4);

// A position block of count 100 (201 bytes) with every value byte 7, cut to
// `size` bytes, and its XY text.
std::string block100(std::size_t size) { return (bytesOf({100}) + std::string(200, '\x07')).substr(0, size); }
// The count byte gives "100" and each further byte " 7". The size must be at least 1, since the
// count is written regardless.
std::string xy100(std::size_t size) {
    std::string xy = "100";
    for (std::size_t i = 1; i < size; ++i) xy += " 7";
    return xy;
}

// The end of a group needs the mover to be the recorded starter and the destination to differ from
// sidGroup; an empty starter text matches nobody. The last two cases sit on either side of the
// yield limit: 201 bytes yield 201 times, 200 bytes not at all, although the count byte still
// announces 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, InboundMovement,
    ::testing::Values(
        MoveCase{"OtherUser", "1 2 3 4", kGroup, sid(5, 5, 5, 5), sid(9, 9, 9, 9), kPoint,
                 {"actMovement"}, "2 1 44 0 200", kGroup},
        MoveCase{"StarterIntoTheGroup", "1 2 3 4", kGroup, kStarter, sid(0, 0, 1, 2), kPoint,
                 {"actMovement"}, "2 1 44 0 200", kGroup},
        MoveCase{"StarterElsewhere", "1 2 3 4", kGroup, kStarter, sid(7, 0, 0, 1), bytesOf({0}),
                 {"grpHookEnd", "actMovement"}, "0", sidNo{}},
        MoveCase{"StarterAgainAfterTheEnd", "1 2 3 4", sidNo{}, kStarter, sid(7, 0, 0, 1), kPoint,
                 {"grpHookEnd", "actMovement"}, "2 1 44 0 200", sidNo{}},
        MoveCase{"StarterIntoZeroAfterTheEnd", "1 2 3 4", sidNo{}, kStarter, sid(0, 0, 0, 0),
                 kPoint, {"actMovement"}, "2 1 44 0 200", sidNo{}},
        MoveCase{"NoGroupSinceCreation", "", sidNo{}, kStarter, sid(7, 0, 0, 1), kPoint,
                 {"actMovement"}, "2 1 44 0 200", sidNo{}},
        MoveCase{"BlockCutShort", "", sidNo{}, kStarter, sid(7, 0, 0, 1), bytesOf({2, 1, 44}),
                 {"actMovement"}, "2 1 44", sidNo{}},
        MoveCase{"BlockOf201BytesYieldsPerByte", "", sidNo{}, kStarter, sid(7, 0, 0, 1),
                 block100(201), {"actMovement"}, xy100(201), sidNo{}, 201},
        MoveCase{"BlockCutTo200BytesDoesNotYield", "", sidNo{}, kStarter, sid(7, 0, 0, 1),
                 block100(200), {"actMovement"}, xy100(200), sidNo{}}),
    ByName{});

// --- talk ---

constexpr std::string_view kTrigger = "quietbadgerfoundsevenbluepebblesnow";

// [addressee] 0 5 [lp16 message] 0 0 [3 gesture length bytes][...]: the
// gesture is read from the last of those three bytes on.
std::string talkCommand(std::string_view message, const std::string& lengthAndGesture) {
    return roomEvent(3, sid(1, 2, 3, 4), 17,
                     sid(7, 7, 7, 7) + bytesOf({0, 5}) + lp16(message) + bytesOf({0, 0}) +
                         lengthAndGesture);
}

struct TalkCase : NamedCase {
    std::string command;
    std::string message, gesture;
};

class InboundTalk : public ::testing::TestWithParam<TalkCase> {};

TEST_P(InboundTalk, ReportsMessageAndGestureAndSendsNothing) {
    const TalkCase& c = GetParam();
    Rig r;
    // With the socket open, an empty list of sent frames shows that the handler chose to send
    // nothing, not that it had no connection.
    r.socket.forceConnected();
    inbound::talk(r.s, r.io, c.command);
    EXPECT_EQ(r.events.names(), Names{"actTalking"});
    EXPECT_EQ(r.events.events[0].args, (Args{"1 2 3 4", "7 7 7 7", c.message, c.gesture}));
    EXPECT_TRUE(r.socket.sent.empty());
}

// In Gesture the third length byte is the "w" of "wave", so reading from there yields the whole
// word. In LengthOverlapsGesture the length 3 covers its own last byte plus "ab". MessageCutShort
// announces 9 bytes and holds 3, which are reported as they are. The trigger cases show that the
// message must equal the trigger exactly: capitals, a trailing space or a leading "x" bring no
// reply.
INSTANTIATE_TEST_SUITE_P(
    Cases, InboundTalk,
    ::testing::Values(
        // The reference server's form: length 255 255, then the gesture to the end.
        TalkCase{"Gesture", talkCommand("hello", bytesOf({255, 255}) + "wave"), "hello", "wave"},
        TalkCase{"GestureLengthZero", talkCommand("hello", bytesOf({0, 0, 0})), "hello", ""},
        // Length 0 0 3: three bytes from the length's own last byte.
        TalkCase{"LengthOverlapsGesture", talkCommand("hi", bytesOf({0, 0, 3}) + "ab"), "hi",
                 bytesOf({3}) + "ab"},
        TalkCase{"MessageCutShort",
                 roomEvent(3, sid(1, 2, 3, 4), 17, sid(7, 7, 7, 7) + bytesOf({0, 5, 0, 9}) + "abc"),
                 "abc", ""},
        TalkCase{"TriggerInCapitals", talkCommand("QUIETBADGERFOUNDSEVENBLUEPEBBLESNOW",
                                                  bytesOf({0, 0, 0})),
                 "QUIETBADGERFOUNDSEVENBLUEPEBBLESNOW", ""},
        TalkCase{"TriggerWithTrailingSpace",
                 talkCommand(std::string(kTrigger) + " ", bytesOf({0, 0, 0})),
                 std::string(kTrigger) + " ", ""},
        TalkCase{"TriggerWithLeadingText",
                 talkCommand("x" + std::string(kTrigger), bytesOf({0, 0, 0})),
                 "x" + std::string(kTrigger), ""}),
    ByName{});

// Talks in a row, by the same occupant and by others, to the same addressee
// and to others: each reports its own two SID texts.
TEST(InboundTalkSequence, EachTalkReportsItsOwnSids) {
    struct Talk {
        std::string from, to;
        Args args;
    };
    auto command = [](const std::string& from, const std::string& to) {
        // Only one of the three gesture length bytes is present, so the command ends early and the
        // gesture reads as empty.
        return roomEvent(3, from, 17, to + bytesOf({0, 5}) + lp16("hi") + bytesOf({0, 0, 0}));
    };
    // From one talk to the next: a repeat, a new last byte in the speaker, a new addressee, then
    // both SIDs changed. One rig hears them all, so a SID text left over from the talk before
    // would show up.
    const std::vector<Talk> talks = {
        {sid(1, 2, 3, 4), sid(7, 7, 7, 7), {"1 2 3 4", "7 7 7 7", "hi", ""}},
        {sid(1, 2, 3, 4), sid(7, 7, 7, 7), {"1 2 3 4", "7 7 7 7", "hi", ""}},
        {sid(1, 2, 3, 5), sid(7, 7, 7, 7), {"1 2 3 5", "7 7 7 7", "hi", ""}},
        {sid(1, 2, 3, 5), sid(0, 0, 0, 0), {"1 2 3 5", "0 0 0 0", "hi", ""}},
        {sid(200, 2, 3, 4), sid(7, 7, 7, 7), {"200 2 3 4", "7 7 7 7", "hi", ""}},
    };
    Rig r;
    r.socket.forceConnected();
    for (const Talk& t : talks) inbound::talk(r.s, r.io, command(t.from, t.to));
    ASSERT_EQ(r.events.events.size(), talks.size());
    for (std::size_t i = 0; i < talks.size(); ++i) {
        EXPECT_EQ(r.events.events[i].args, talks[i].args) << "talk " << i;
    }
}

// A talk session in room instance 3, addressed by corridor 7 7 7 7.
struct TalkRig : Rig {
    TalkRig() {
        settings.advertisementAddress = "http://ads.test/";
        socket.forceConnected();
        s.chat.sidMine = {1, 2, 3, 4};
        s.chat.RoomSidcorridor = {7, 7, 7, 7};
        s.chat.botRoomCount = 3;
    }
};

TEST(InboundTalkTrigger, TheAdvertisementGoesOutBeforeTheTalkIsReported) {
    TalkRig r;
    inbound::talk(r.s, r.io, talkCommand(kTrigger, bytesOf({0, 0, 0})));
    ASSERT_EQ(r.socket.sent.size(), 1u);
    EXPECT_EQ(r.events.names(), Names{"actTalking"});
    EXPECT_EQ(r.events.events[0].args, (Args{"1 2 3 4", "7 7 7 7", std::string(kTrigger), ""}));
    // One frame was already out when actTalking was raised. A reply sent after the event would
    // give 0 here, while the checks above would still pass.
    ASSERT_EQ(r.events.sentBefore, std::vector<std::size_t>{1});
    const std::string ad = "I'm a parleybot v1.0 bot, available from http://ads.test/";
    const std::string payload = bytesOf({0, 15, 0, 0, 3, 1, 2, 3, 4, 0, 17, 7, 7, 7, 7, 0, 5}) +
                                lp16(ad) + bytesOf({0, 0, 0, 1, 0, 1}) + lp16("Shameless Plug");
    // The first byte is left out on both sides; the rest of the header and the whole payload must
    // match.
    EXPECT_EQ(r.socket.sent[0].substr(1), frameOf(0, payload).substr(1));
}

// With no sink the talk's texts are not built, but the reply still goes out.
TEST(InboundTalkTrigger, WithNoSinkTheAdvertisementStillGoesOut) {
    TalkRig r;
    r.gate.setSink(nullptr);
    inbound::talk(r.s, r.io, talkCommand(kTrigger, bytesOf({0, 0, 0})));
    EXPECT_EQ(r.socket.sent.size(), 1u);
    EXPECT_TRUE(r.events.names().empty());
}

TEST(InboundTalkTrigger, WithTheSocketClosedTheTalkIsReportedAndNothingSent) {
    TalkRig r;
    // The rig's constructor opened the socket, so it is closed again before the talk. The trigger
    // then brings no reply, and the report does not depend on one.
    r.socket.Close();
    inbound::talk(r.s, r.io, talkCommand(kTrigger, bytesOf({0, 0, 0})));
    EXPECT_TRUE(r.socket.sent.empty());
    EXPECT_EQ(r.events.names(), Names{"actTalking"});
}

// An advertisement that cannot be composed (an address too long for its
// length field) must not cost the report of the talk.
TEST(InboundTalkTrigger, WithTheAdvertisementTurnedOffTheTalkIsOnlyReported) {
    TalkRig r;
    r.settings.advertise = false;
    inbound::talk(r.s, r.io, talkCommand(kTrigger, bytesOf({0, 0, 0})));
    EXPECT_TRUE(r.socket.sent.empty());
    EXPECT_EQ(r.events.names(), Names{"actTalking"});
}

TEST(InboundTalkTrigger, AFailedAdvertisementStillReportsTheTalk) {
    TalkRig r;
    // A 16-bit length holds at most 65,535, so an address of 70,000 bytes cannot be written. The
    // failure ends up as one host diagnostic instead of leaving talk(), and actTalking is raised
    // all the same.
    r.settings.advertisementAddress = std::string(70000, 'x');
    inbound::talk(r.s, r.io, talkCommand(kTrigger, bytesOf({0, 0, 0})));
    EXPECT_TRUE(r.socket.sent.empty());
    EXPECT_EQ(r.events.names(), Names{"actTalking"});
    EXPECT_EQ(r.host.diagnostics.size(), 1u);
}

TEST(InboundTalkTrigger, TheAdvertisementDoesNotTriggerItself) {
    TalkRig r;
    const std::string ad = "I'm a parleybot v1.0 bot, available from http://ads.test/";
    // If the reply's own text set off a reply, a bot that hears itself would never stop. The
    // speaker 1 2 3 4 is also the rig's sidMine, so this is the bot's own talk coming back.
    inbound::talk(r.s, r.io, talkCommand(ad, bytesOf({255, 255}) + "Shameless Plug"));
    EXPECT_TRUE(r.socket.sent.empty());
    EXPECT_EQ(r.events.names(), Names{"actTalking"});
}

// --- identity change and avatar data ---

class InboundNotice : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(InboundNotice, RaisesItsEvent) {
    Rig r;
    expectRaised(r, GetParam());
}

const std::string kGif = "GIF89a" + bytesOf({0, 1, 255});

// The notices of occupant 1 2 3 4: identity (sub-code 23), avatar data (21).
std::string notice(int sub, const std::string& body) { return roomEvent(0, sid(1, 2, 3, 4), sub, body); }

// IdentityCutShort announces 9 bytes for the second text and holds 2, so "Le" is reported and the
// third text is empty. Avatar numbers are signed 16-bit: 0x8001 is 32,769 - 65,536 = -32,767, and
// 65,535 is -1. The two zero bytes after the number are not part of the picture's length.
INSTANTIATE_TEST_SUITE_P(
    Cases, InboundNotice,
    ::testing::Values(
        HandlerCase{"Identity", inbound::identityChange,
                    notice(23, lp16("Bob") + lp16("Leeds") + lp16("b@x.test")), {"idChange"},
                    {Args{"1 2 3 4", "Bob", "Leeds", "b@x.test"}}},
        HandlerCase{"IdentityEmpty", inbound::identityChange, notice(23, bytesOf({0, 0, 0, 0, 0, 0})),
                    {"idChange"}, {Args{"1 2 3 4", "", "", ""}}},
        HandlerCase{"IdentityCutShort", inbound::identityChange,
                    notice(23, lp16("Bob") + bytesOf({0, 9}) + "Le"), {"idChange"},
                    {Args{"1 2 3 4", "Bob", "Le", ""}}},
        HandlerCase{"Avatar", inbound::avatarData, notice(21, u16(7) + bytesOf({0, 0}) + lp16(kGif)),
                    {"idAVloaded"}, {Args{"1 2 3 4", std::int32_t{7}, kGif}}},
        // 32,769 carries its two's complement.
        HandlerCase{"AvatarNumberAbove32767", inbound::avatarData,
                    notice(21, u16(0x8001) + bytesOf({0, 0}) + lp16(kGif)), {"idAVloaded"},
                    {Args{"1 2 3 4", std::int32_t{-32767}, kGif}}},
        HandlerCase{"AvatarEmptyPicture", inbound::avatarData,
                    notice(21, u16(65535) + bytesOf({0, 0, 0, 0})), {"idAVloaded"},
                    {Args{"1 2 3 4", std::int32_t{-1}, ""}}}),
    ByName{});

}  // namespace
