// Hook starts, group starts (parameters, the tail, the bot joining) and
// conference replies.
#include "codec/sid.h"
#include "inbound_test_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

// The bot's own SID is set up front because groupStart is expected to react to it both as the
// sender and in the member list. kBot holds the same four numbers as raw command bytes, so the two
// must change together.
struct Rig : InboundRig<> {
    Rig() { s.chat.sidMine = {9, 8, 7, 6}; }
};

const std::string kBot = sid(9, 8, 7, 6);
const std::string kAlice = sid(1, 2, 3, 4);

struct Param {
    // Written as three bytes, high byte first, so 65,539 goes out as 1 0 3. The handler is
    // expected to report a signed 16-bit number, which drops the first of them.
    int ref24;
    std::string value;
};

// A group start as the server sends it: the room event 0 10 from `sender`,
// byte 17, the name, the avatar number, the parameters, then the tail.
struct GroupStart {
    std::string sender = kAlice;
    // Lands as the eighth byte of the command: five bytes of frame header, then 0 15, then this
    // one.
    int byte8 = 0;
    std::string name = "g";
    int avatar = 3;
    std::vector<Param> params;
    int size = 7;
    int response = 1;
    int type = 4;
    std::string groupSid = sid(0, 0, 2, 5);
    std::vector<std::string> members;

    std::string command() const {
        std::string p = bytesOf({0, 15, byte8, 0, 0}) + sender + bytesOf({0, 10, 0}) + lp16(name) +
                        u16(avatar) + u16(static_cast<int>(params.size()));
        for (const auto& e : params) {
            p += bytesOf({(e.ref24 >> 16) & 0xFF, (e.ref24 >> 8) & 0xFF, e.ref24 & 0xFF});
            p += lp16(e.value);
        }
        p += u16(size) + bytesOf({0, response, 0, type}) + groupSid + bytesOf({0, 0});
        p += bytesOf({static_cast<int>(members.size())});
        for (const auto& m : members) p += m;
        return frameOf(1, p);
    }
};

std::vector<Param> numbered(int n) {
    std::vector<Param> out;
    for (int i = 1; i <= n; ++i) out.push_back({i, "v" + std::to_string(i)});
    return out;
}

// --- hook start ---

// Alice hooks the bot into "h" of size 5, SID 0 0 1 2; the last four bytes
// are the bot's SID.
std::string aliceHooksTheBot() {
    GroupStart hook;
    hook.name = "h";
    hook.size = 5;
    hook.groupSid = sid(0, 0, 1, 2);
    hook.members = {kBot};
    return hook.command();
}

TEST(InboundHookStart, SetsTheGroupAndItsStarterAndReportsTheHook) {
    Rig r;
    inbound::hookStart(r.s, r.io, aliceHooksTheBot());
    EXPECT_EQ(r.events.names(), Names{"grpHookStart"});
    EXPECT_EQ(r.events.events[0].args, (Args{"1 2 3 4", "h", std::int32_t{5}, "0 0 1 2"}));
    EXPECT_EQ(r.s.chat.sidGroup, (sidNo{0, 0, 1, 2}));
    EXPECT_EQ(r.s.chat.groupStarterSid, "1 2 3 4");
}

TEST(InboundHookStart, ASizeAbove32767CarriesItsTwosComplement) {
    Rig r;
    GroupStart hook;
    // 0xFFFE is 65,534, and 65,534 - 65,536 = -2.
    hook.size = 0xFFFE;
    hook.members = {kBot};
    inbound::hookStart(r.s, r.io, hook.command());
    EXPECT_EQ(r.events.number(DispatchId::grpHookStart, 2), -2);
}

// The dispatcher runs both handlers for a hook start whose byte 8 is 0.
TEST(InboundHookStart, FollowedByTheGroupStartOnTheSameBytes) {
    Rig r;
    const std::string command = aliceHooksTheBot();
    inbound::hookStart(r.s, r.io, command);
    // The sender is Alice but the bot is in the member list, so this second call sets the same
    // group SID again and leaves the starter text as the hook set it.
    inbound::groupStart(r.s, r.io, command);
    EXPECT_EQ(r.events.names(), (Names{"grpHookStart", "grpStarted"}));
    EXPECT_EQ(r.events.text(DispatchId::grpStarted, 0), "1 2 3 4");
    EXPECT_EQ(r.events.text(DispatchId::grpStarted, 1), "0 0 1 2");
    EXPECT_EQ(r.s.chat.sidGroup, (sidNo{0, 0, 1, 2}));
    EXPECT_EQ(r.s.chat.groupStarterSid, "1 2 3 4");
}

// --- group start ---

const Group& startedGroup(const RecordingEvents& events) {
    // The reference points into the recorded event, so it is good only while that record stays in
    // place. With no grpStarted event, at(0) throws instead of reading past the end.
    return std::get<Group>(events.of(DispatchId::grpStarted).at(0)->args.at(2));
}

TEST(InboundGroupStart, ThreeParametersFillEntriesOneToThree) {
    Rig r;
    GroupStart start;
    // 65,539 keeps its low 16 bits (3); 32,768 its two's complement.
    start.params = {{1, "a"}, {0x8000, "bc"}, {65539, ""}};
    inbound::groupStart(r.s, r.io, start.command());
    const Group& g = startedGroup(r.events);
    // Parameters are stored from entry 1 on, in the order they arrive, so entry 0 keeps its
    // default, as does entry 4 after three parameters.
    EXPECT_EQ(g.paramenters[0], groupParam{});
    EXPECT_EQ(g.paramenters[1], (groupParam{1, "a"}));
    EXPECT_EQ(g.paramenters[2], (groupParam{-32768, "bc"}));
    EXPECT_EQ(g.paramenters[3], (groupParam{3, ""}));
    EXPECT_EQ(g.paramenters[4], groupParam{});
    EXPECT_EQ(g.groupSize, 7);
    EXPECT_EQ(g.groupType, 4);
    EXPECT_EQ(g.groupName, "g");
    EXPECT_EQ(g.avnum, 3);
    // The group's SID is not copied into the Group; it travels as the event's second text, "0 0 2
    // 5".
    EXPECT_EQ(g.sidNo, sidNo{});
    EXPECT_EQ(g.parentSid, sidNo{});
    EXPECT_EQ(r.events.text(DispatchId::grpStarted, 1), "0 0 2 5");
}

TEST(InboundGroupStart, FiftyFiveParametersFillUpTo49AndTheTailIsStillFound) {
    Rig r;
    GroupStart start;
    // Six parameters more than the 49 checked below. The handler must still step over their bytes,
    // or size, type and group SID would be read from parameter data.
    start.params = numbered(55);
    start.size = 300;
    start.type = 9;
    start.response = 0;
    start.members = {sid(5, 5, 5, 5), kBot};
    inbound::groupStart(r.s, r.io, start.command());
    const Group& g = startedGroup(r.events);
    for (int i = 1; i <= 49; ++i) {
        EXPECT_EQ(g.paramenters[i], (groupParam{static_cast<std::int16_t>(i), "v" + std::to_string(i)}));
    }
    EXPECT_EQ(g.groupSize, 300);
    EXPECT_EQ(g.groupType, 9);
    EXPECT_EQ(g.groupResponse, -1);
    EXPECT_EQ(r.events.text(DispatchId::grpStarted, 1), "0 0 2 5");
    EXPECT_EQ(r.s.chat.sidGroup, (sidNo{0, 0, 2, 5}));  // the member list was read too
}

// groupAfter and starterAfter are the session after the call, which starts from group 0 0 0 1 and
// starter "5 5 5 5". A case that expects these two back expects no change.
struct JoinCase : NamedCase {
    std::string sender;
    std::vector<std::string> members;
    sidNo groupAfter;
    std::string starterAfter;
};

class InboundGroupJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(InboundGroupJoin, TheBotJoinsAsStarterOrMember) {
    const JoinCase& c = GetParam();
    Rig r;
    r.s.chat.sidGroup = {0, 0, 0, 1};
    r.s.chat.groupStarterSid = "5 5 5 5";
    GroupStart start;
    start.sender = c.sender;
    start.members = c.members;
    inbound::groupStart(r.s, r.io, start.command());
    EXPECT_EQ(r.events.names(), Names{"grpStarted"});
    EXPECT_EQ(r.events.text(DispatchId::grpStarted, 0), codec::sidTextOfBytes(c.sender));
    EXPECT_EQ(r.s.chat.sidGroup, c.groupAfter);
    EXPECT_EQ(r.s.chat.groupStarterSid, c.starterAfter);
}

const sidNo kNewGroup{0, 0, 2, 5};

// The two session fields move separately. A start sent by the bot sets both; one that lists the
// bot as a member sets the group SID alone, so Member keeps "5 5 5 5" rather than taking Alice's
// "1 2 3 4".
INSTANTIATE_TEST_SUITE_P(
    Cases, InboundGroupJoin,
    ::testing::Values(JoinCase{"Starter", kBot, {}, kNewGroup, "9 8 7 6"},
                      JoinCase{"Member", kAlice, {sid(1, 1, 1, 1), kBot}, kNewGroup, "5 5 5 5"},
                      JoinCase{"StarterAndMember", kBot, {kBot}, kNewGroup, "9 8 7 6"},
                      JoinCase{"NotConcerned", kAlice, {sid(1, 1, 1, 1)}, sidNo{0, 0, 0, 1}, "5 5 5 5"},
                      // A member SID that differs only in its last byte.
                      JoinCase{"NearMiss", kAlice, {sid(9, 8, 7, 7)}, sidNo{0, 0, 0, 1}, "5 5 5 5"}),
    ByName{});

TEST(InboundGroupStart, ResponseAndAvatarNumber) {
    // A response of 0 is reported as -1, and both 1 and 255 as 0, so the field does not hold the
    // number that was sent.
    for (auto [response, expected] : {std::pair{0, -1}, {1, 0}, {255, 0}}) {
        Rig r;
        GroupStart start;
        start.response = response;
        start.avatar = 0xFFFF;
        inbound::groupStart(r.s, r.io, start.command());
        EXPECT_EQ(startedGroup(r.events).groupResponse, expected) << response;
        EXPECT_EQ(startedGroup(r.events).avnum, -1);
    }
}

// A group start cut short after its name still reports what it holds, and a
// member block cut inside a SID matches nobody.
TEST(InboundGroupStart, CutShortDecodesAsFarAsItGoes) {
    Rig r;
    GroupStart start;
    start.params = numbered(2);
    start.members = {kBot};
    const std::string whole = start.command();
    // Dropping one byte leaves 9 8 7 of the bot's SID: the member count still says 1, but no whole
    // SID is left to compare. The parameters lie before the cut and are decoded as usual.
    const std::string cut = whole.substr(0, whole.size() - 1);
    inbound::groupStart(r.s, r.io, cut);
    EXPECT_EQ(r.s.chat.sidGroup, sidNo{});
    EXPECT_EQ(startedGroup(r.events).paramenters[2], (groupParam{2, "v2"}));

    Rig r2;
    const std::string header = whole.substr(0, 21);  // up to the name
    inbound::groupStart(r2.s, r2.io, header);
    ASSERT_EQ(r2.events.names(), Names{"grpStarted"});
    EXPECT_EQ(startedGroup(r2.events).groupName, "g");
    EXPECT_EQ(startedGroup(r2.events).groupSize, 0);
    // A group SID that is missing altogether gives an empty text, not "0 0 0 0".
    EXPECT_EQ(r2.events.text(DispatchId::grpStarted, 1), "");
}

// --- conference reply ---

TEST(InboundConferenceReply, StoresTheConferenceSidAndRaisesNothing) {
    Rig r;
    // The frame header takes 5 bytes and the fields before the conference SID 23, so the SID is
    // bytes 29 to 32. Keeping 30 bytes, as below, leaves 4 3.
    const std::string reply = frameOf(1, bytesOf({0, 29, 0}) + kBot + bytesOf({0, 0, 0, 1, 0}) +
                                             std::string(11, '\0') + sid(4, 3, 2, 1));
    inbound::conferenceReply(r.s, r.io, reply);
    EXPECT_EQ(r.s.chat.sidConference, (sidNo{4, 3, 2, 1}));
    EXPECT_TRUE(r.events.events.empty());
    // Cut short: the bytes it lacks read as 0.
    inbound::conferenceReply(r.s, r.io, reply.substr(0, 30));
    // The session held 4 3 2 1 from the first reply, so the zeros show that missing bytes
    // overwrite the old ones.
    EXPECT_EQ(r.s.chat.sidConference, (sidNo{4, 3, 0, 0}));
}

}  // namespace
