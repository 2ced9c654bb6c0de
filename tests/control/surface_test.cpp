// The control at creation, its property reads, its fixed size and
// Sendcommand's framing of outbound commands.
#include <gtest/gtest.h>

#include "codec/notation.h"
#include "control_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

using Fixture = BotRig<>;

// An outbound command as a caller hands it over: a 5-byte header of sequence number, a zero byte
// and three length bytes, then the payload. The length is left at zero, so a right length in the
// sent frame can only come from Sendcommand.
std::string composed(std::size_t payload) {
    return bytesOf({129, 0, 0, 0, 0}) + std::string(payload, 'p');
}

}  // namespace

TEST(ControlSurface, FreshControlReportsItsInitialValues) {
    Fixture f;
    EXPECT_FALSE(f.bot.Connected());
    EXPECT_EQ(f.bot.status(), "");
    EXPECT_EQ(f.bot.botRoomCount(), 0);
    for (const auto& sid : {f.bot.sidMine(), f.bot.RoomSidout(), f.bot.RoomSidin(),
                            f.bot.sidConference(), f.bot.RoomSidcorridor(), f.bot.sidGroup()}) {
        EXPECT_EQ(sid, "0 0 0 0");
    }
    EXPECT_EQ(f.chat().sendSeq, 0);
    EXPECT_EQ(f.web().connectMode(), 0);
    for (const auto& entry : f.buddies()) EXPECT_EQ(entry, userRef{});
    EXPECT_TRUE(f.events.events.empty());
    EXPECT_TRUE(f.socket.connects.empty());
}

// A resize by the container does not last: the next paint puts both dimensions back, whether they
// had grown (2000 to 855) or shrunk (100 to 285).
TEST(ControlSurface, PaintRestoresTheFixedSize) {
    Fixture f;
    f.bot.resize(2000, 100);
    f.bot.paint();
    EXPECT_EQ(f.bot.width(), 855);
    EXPECT_EQ(f.bot.height(), 285);
    EXPECT_EQ(f.host.paints, 1);
}

TEST(ControlSurface, EventTableHasThePublishedIds) {
    // The ids run from 1 without gaps in table order. An event inserted in the middle would shift
    // the ids of those after it and fail here.
    for (std::size_t i = 0; i < kEventTable.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(kEventTable[i].id), i + 1);
    }
    EXPECT_EQ(eventName(DispatchId::usrEnterance), "usrEnterance");
    EXPECT_EQ(eventName(DispatchId::cmdSplitProgress), "cmdSplitProgress");
}

// Programs name these members and parameters as they were published,
// misspellings included.
TEST(ControlSurface, PublishedNamesKeepTheirSpelling) {
    EXPECT_NE(parleybot::surface::findMethod("accountchangePassword"), nullptr);
    EXPECT_NE(parleybot::surface::findEvent("usrEnterance"), nullptr);
    EXPECT_NE(parleybot::surface::findEvent("idsIDInfoReturn"), nullptr);
    const auto* passy = parleybot::surface::findEvent("AccountPassword");
    // Both ASSERTs guard the access below: a missing event gives a null pointer, and params[1]
    // needs two entries.
    ASSERT_NE(passy, nullptr);
    ASSERT_GE(passy->params.size(), 2u);
    EXPECT_EQ(passy->params[1].name, "EncrytpedPassword");
}

// GenericEvents packs an event's fields in the order of its struct, and
// EventArgs reads them back by name; all three come from the event table, so
// a parameter read under another parameter's name shows here.
TEST(ControlSurface, EventArgumentsReadBackByName) {
    struct Last : GenericEvents {
        std::vector<EventRecord> seen;
        void raised(const EventRecord& r) override { seen.push_back(r); }
    } sink;
    // The three SIDs and the neighbouring texts all differ, so two fields swapped between packing
    // and reading cannot pass unnoticed.
    sink.onEvent(events::roomChange{"1 1 1 1", "2 2 2 2", "3 3 3 3", "Lobby", "url [7]", true,
                                    "den", -2, " 1 7", " 0 0"});
    LocatedUser found;
    found.name = "alice";
    sink.onEvent(events::idFounduser{1, 3, found});
    sink.onEvent(events::cmdSplitProgress{55, 100});
    ASSERT_EQ(sink.seen.size(), 3u);

    const EventArgs<DispatchId::roomChange> room{sink.seen[0]};
    EXPECT_EQ(room.Roomcorridor, "1 1 1 1");
    EXPECT_EQ(room.Roominsid, "3 3 3 3");
    EXPECT_EQ(room.roomURL, "url [7]");
    EXPECT_TRUE(room.isitpr);
    EXPECT_EQ(room.prName, "den");
    EXPECT_EQ(room.roomType, -2);
    EXPECT_EQ(room.roomProperties, " 0 0");
    const EventArgs<DispatchId::idFounduser> search{sink.seen[1]};
    EXPECT_EQ(search.usrOrder, 1);
    EXPECT_EQ(search.usrTotal, 3);
    EXPECT_EQ(search.User.name, "alice");
    const EventArgs<DispatchId::cmdSplitProgress> progress{sink.seen[2]};
    EXPECT_EQ(progress.current, 55);
    EXPECT_EQ(progress.total, 100);
}

TEST(Sendcommand, StampsSequenceAndLength) {
    Fixture f;
    f.socket.forceConnected();
    f.chat().sendSeq = 129;
    // 18 bytes in all: 5 of header and 13 of payload, hence the length bytes 0 0 13 below.
    std::string cmd = codec::Vpdata("129 0 0 0 0 0 15 0 0 1 2 3 4 5 6 7 8 9");
    f.bot.Sendcommand(cmd);
    ASSERT_EQ(f.socket.sent.size(), 1u);
    EXPECT_EQ(f.socket.sent[0], bytesOf({129, 0, 0, 0, 13}) + cmd.substr(5));
    EXPECT_EQ(f.chat().sendSeq, 130);
    // Each frame written to the socket is followed by one yield to the host.
    EXPECT_EQ(f.host.yields, 1u);
}

// The length counts the payload without the header and is written high byte first: 256 becomes 0 1
// 0 and 65536 becomes 1 0 0. The cases sit on either side of the carry from one byte to the next.
TEST(Sendcommand, LengthBytesTable) {
    struct Case { std::size_t payload; std::string length; } cases[] = {
        {0, bytesOf({0, 0, 0})},     {1, bytesOf({0, 0, 1})},   {255, bytesOf({0, 0, 255})},
        {256, bytesOf({0, 1, 0})},   {65536, bytesOf({1, 0, 0})},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.socket.forceConnected();
        f.bot.Sendcommand(composed(c.payload));
        ASSERT_EQ(f.socket.sent.size(), 1u);
        EXPECT_EQ(f.socket.sent[0].substr(2, 3), c.length) << c.payload;
        EXPECT_EQ(f.socket.sent[0].size(), c.payload + 5);
    }
}

// After 255 the number returns to 129, not 0. Values below 129 are not corrected but simply
// counted up, so 0 is stamped as 0 and followed by 1.
TEST(Sendcommand, SequenceRunsFrom129To255AndWraps) {
    Fixture f;
    f.socket.forceConnected();
    struct Case { std::int16_t before, stamped, after; } cases[] = {
        {129, 129, 130}, {254, 254, 255}, {255, 255, 129}, {0, 0, 1}, {128, 128, 129},
    };
    for (auto c : cases) {
        f.chat().sendSeq = c.before;
        // Without this, at(0) would keep returning the first case's frame.
        f.socket.sent.clear();
        f.bot.Sendcommand(composed(3));
        // The cast is needed where char is signed: byte 129 would otherwise compare as -127.
        EXPECT_EQ(static_cast<unsigned char>(f.socket.sent.at(0)[0]), c.stamped);
        EXPECT_EQ(f.chat().sendSeq, c.after);
    }
}

// The number is used up although nothing is sent, so the next frame carries 141. The caller gets
// no exception or event, and the host no yield.
TEST(Sendcommand, ClosedSocketDropsTheFrameButConsumesTheNumber) {
    Fixture f;
    f.chat().sendSeq = 140;
    f.bot.Sendcommand(composed(4));
    EXPECT_TRUE(f.socket.sent.empty());
    EXPECT_EQ(f.chat().sendSeq, 141);
    EXPECT_EQ(f.host.yields, 0u);
    EXPECT_TRUE(f.events.events.empty());
}

// Sendcommand looks only at the socket's state: a frame goes to whichever
// server the socket is connected to, an account web server included.
TEST(Sendcommand, WritesToAWebServerAllTheSame) {
    Fixture f;
    f.bot.accountRetrievePassy("bob", "secret");
    f.socket.completeConnect();
    // Completing the connect already sent the web request. Clearing it leaves only the command's
    // frame to check.
    f.socket.sent.clear();
    f.bot.Sendcommand(composed(2));
    ASSERT_EQ(f.socket.sent.size(), 1u);
    EXPECT_EQ(f.socket.sent[0], bytesOf({0, 0, 0, 0, 2}) + "pp") << "sequence byte 0 before Connect";
    EXPECT_EQ(f.chat().sendSeq, 1);
}

TEST(Sendcommand, RejectsFramesThatDoNotFitTheHeader) {
    Fixture f;
    f.socket.forceConnected();
    f.chat().sendSeq = 150;
    // Four bytes cannot hold the 5-byte header.
    EXPECT_THROW(f.bot.Sendcommand(bytesOf({129, 0, 0, 0})), InvalidArgument);
    // 16777216 is 2^24, one more than three length bytes can express. The limit itself, 16777215,
    // is accepted below.
    EXPECT_THROW(f.bot.Sendcommand(composed(16777216)), InvalidArgument);
    EXPECT_TRUE(f.socket.sent.empty());
    // A refused frame uses up no number, unlike one dropped on a closed socket, so the check must
    // come before the stamping.
    EXPECT_EQ(f.chat().sendSeq, 150);
    f.bot.Sendcommand(composed(16777215));
    EXPECT_EQ(f.socket.sent.at(0).substr(2, 3), bytesOf({255, 255, 255}));
}

// The host may send again while Sendcommand yields. The outer call must therefore have advanced
// the sequence before it yields, or both frames would carry 129.
TEST(Sendcommand, FrameSentInsideTheYieldGetsItsOwnNumber) {
    Fixture f;
    f.socket.forceConnected();
    f.chat().sendSeq = 129;
    f.host.duringYield = [&] {
        f.bot.Sendcommand(composed(1));
        return false;
    };
    f.bot.Sendcommand(composed(2));
    // The outer frame comes first, since it is written before the yield. Exactly two frames also
    // show that the hook does not run again for the nested send.
    ASSERT_EQ(f.socket.sent.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(f.socket.sent[0][0]), 129);
    EXPECT_EQ(static_cast<unsigned char>(f.socket.sent[1][0]), 130);
    EXPECT_EQ(f.chat().sendSeq, 131);
}

TEST(Sendcommand, LeavesTheCallersTextAlone) {
    Fixture f;
    f.socket.forceConnected();
    f.chat().sendSeq = 200;
    const std::string cmd = composed(3);
    // A copy that is not const, so a Sendcommand that stamped the caller's text in place would
    // still compile and be caught by the comparison.
    std::string copy = cmd;
    f.bot.Sendcommand(copy);
    EXPECT_EQ(copy, cmd);
    // The second header byte stays as the caller set it: only the sequence byte and the three
    // length bytes are stamped.
    EXPECT_EQ(f.socket.sent.at(0)[1], 0);
}
