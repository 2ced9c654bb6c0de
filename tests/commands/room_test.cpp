// Room actions and room navigation: the exact bytes of every command, the
// position and group-leaving rules, and rmgotoURL's room counter.
#include "commands_test_fixture.h"
#include "parleybot/errors.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

// Drives the bot of a command fixture and compares the bytes that reach its fake socket, along
// with the position, group and room counter left behind. Tables cover the plain commands; the
// tests after them fix the order of steps. A room action changes position and group first, then
// composes, then sends, so a failed composition keeps the earlier changes. rmgotoURL adds its
// counter to this order, and the yields matter there because a handler running inside one can
// change the counter.
std::string sidOf(const sidNo& s) { return codec::sidText(s); }

void expectPosition(CommandFixture& f, int x, int y) {
    EXPECT_EQ(f.chat().botX, x);
    EXPECT_EQ(f.chat().botY, y);
}

// The fixture starts in kGroup. The SID and the event are checked separately, since either could
// change without the other.
void expectStillInGroup(CommandFixture& f) {
    EXPECT_EQ(sidOf(f.chat().sidGroup), kGroup);
    EXPECT_EQ(f.events.count(DispatchId::grpHookEnd), 0u);
}

// The event can come more than once for one call, as with actGhost, hence the count. The count is
// asserted first because the text of event 0 can be asked for only if there is one.
void expectLeftGroup(CommandFixture& f, std::size_t times = 1) {
    EXPECT_EQ(sidOf(f.chat().sidGroup), "0 0 0 0");
    ASSERT_EQ(f.events.count(DispatchId::grpHookEnd), times);
    EXPECT_EQ(f.events.text(DispatchId::grpHookEnd, 0), kMe);
}

// The position block goes between these two: kEnter ends in a space and kEnterTail begins with
// one.
const std::string kEnter = inRoom(6) + " 20 21 22 23 ";
const std::string kEnterTail = " 0 0 1 0";

}  // namespace

// With x and y both 0, actEnterRoom sends the bot's position. With x 300 and y 0 it fills in botY
// and stores 300 as the new botX; 300 goes out as 1 44, and -2 as 255 254. A y alone is sent but
// not stored. In actTalk the number before the gesture block counts the spaces in that block,
// length bytes included: a length of 32 is itself the space character, so 32 letters count 1, and
// 31 letters with one space count 2.
TEST(CommandsRoomActions, ExactBytes) {
    runCommandTable({
        {"enter with no arguments uses the bot's position and leaves it",
         [](auto& f) { f.chat().botX = 120; f.chat().botY = 80; f.bot.actEnterRoom(); },
         {kEnter + "2 0 120 0 80" + kEnterTail},
         [](auto& f) { expectPosition(f, 120, 80); expectLeftGroup(f); }},
        {"enter at x 300 keeps botY when y is 0",
         [](auto& f) { f.chat().botY = 80; f.bot.actEnterRoom("", 300, 0); },
         {kEnter + "2 1 44 0 80" + kEnterTail},
         [](auto& f) { expectPosition(f, 300, 80); }},
        {"enter with only y while botX is 0 changes neither member",
         [](auto& f) { f.chat().botY = 80; f.bot.actEnterRoom("", 0, 50); },
         {kEnter + "2 0 0 0 50" + kEnterTail},
         [](auto& f) { expectPosition(f, 0, 80); }},
        {"OtherXY replaces the block and x/y still move the bot",
         [](auto& f) { f.bot.actEnterRoom("", 5, 6, "1 0 3"); },
         {kEnter + "1 0 3" + kEnterTail},
         [](auto& f) { expectPosition(f, 5, 6); }},
        {"a negative x goes out as its two's complement",
         [](auto& f) { f.bot.actEnterRoom("", -2, 9); },
         {kEnter + "2 255 254 0 9" + kEnterTail},
         [](auto& f) { expectPosition(f, -2, 9); }},
        {"enter for another actor keeps the group",
         [](auto& f) { f.bot.actEnterRoom("9 9 9 9", 1, 1); },
         {inRoom(6, "9 9 9 9") + " 20 21 22 23 2 0 1 0 1" + kEnterTail},
         expectStillInGroup},
        {"exit for the bot leaves the group",
         [](auto& f) { f.bot.actExitRoom(); },
         {inRoom(6) + " 10 11 12 13 0 0 0 1 0"},
         [](auto& f) { expectLeftGroup(f); }},
        {"exit for the bot written out in full is the bot",
         [](auto& f) { f.bot.actExitRoom(kMe); },
         {inRoom(6) + " 10 11 12 13 0 0 0 1 0"},
         [](auto& f) { expectLeftGroup(f); }},
        {"exit for another actor",
         [](auto& f) { f.bot.actExitRoom("9 9 9 9"); },
         {inRoom(6, "9 9 9 9") + " 10 11 12 13 0 0 0 1 0"},
         expectStillInGroup},
        {"cloak",
         [](auto& f) { f.bot.actCloak(); },
         {inRoom(6) + " 20 21 22 23 0 0 0 1 0"},
         [](auto& f) { expectLeftGroup(f); }},
        {"a doubled space in sidFrom puts a zero byte into the actor field",
         [](auto& f) { f.bot.actCloak("9 9  9 9"); },
         {"0 15 0 0 7 9 9 0 9 9 0 6 20 21 22 23 0 0 0 1 0"},
         expectStillInGroup},
        {"ghost sends the exit and then the cloak, grpHookEnd three times",
         [](auto& f) { f.bot.actGhost(); },
         {inRoom(6) + " 10 11 12 13 0 0 0 1 0", inRoom(6) + " 20 21 22 23 0 0 0 1 0"},
         [](auto& f) { expectLeftGroup(f, 3); }},
        {"talk without a gesture",
         [](auto& f) { f.bot.actTalk("hi", ""); },
         {inRoom(17) + " 30 31 32 33 0 5 " + lp("hi") + " 0 0 0 0 0"},
         expectStillInGroup},
        {"talk with a four-letter gesture",
         [](auto& f) { f.bot.actTalk("hi", "wave"); },
         {inRoom(17) + " 30 31 32 33 0 5 " + lp("hi") + " 0 0 0 0 0 1 " + lp("wave")}},
        {"talk with a two-word gesture counts one space",
         [](auto& f) { f.bot.actTalk("hi", "big wave"); },
         {inRoom(17) + " 30 31 32 33 0 5 " + lp("hi") + " 0 0 0 1 0 1 " + lp("big wave")}},
        {"a gesture of 32 bytes has a space in its length, and counts it",
         [](auto& f) { f.bot.actTalk("hi", std::string(32, 'w')); },
         {inRoom(17) + " 30 31 32 33 0 5 " + lp("hi") + " 0 0 0 1 0 1 " + lp(std::string(32, 'w'))}},
        {"a gesture of 32 bytes with a space of its own counts both",
         [](auto& f) { f.bot.actTalk("hi", std::string(16, 'w') + " " + std::string(15, 'w')); },
         {inRoom(17) + " 30 31 32 33 0 5 " + lp("hi") + " 0 0 0 2 0 1 " +
          lp(std::string(16, 'w') + " " + std::string(15, 'w'))}},
        {"a custom gesture code replaces the block, whatever Gest holds",
         [](auto& f) { f.bot.actTalk("", "wave", "", std::string("\x07 \x00", 3)); },
         {inRoom(17) + " 30 31 32 33 0 5 0 0 0 0 0 1 7 32 0"}},
        {"talk to a given participant",
         [](auto& f) { f.bot.actTalk("yo", "", "5 6 7 8"); },
         {inRoom(17) + " 5 6 7 8 0 5 " + lp("yo") + " 0 0 0 0 0"}},
        {"bubble on is addressed to the room",
         [](auto& f) { f.bot.actBubble(-1); },
         {inRoom(15) + " 20 21 22 23"},
         expectStillInGroup},
        {"bubble on for others",
         [](auto& f) { f.bot.actBubble(-1, "9 9 9 9", "5 6 7 8"); },
         {inRoom(15, "9 9 9 9") + " 5 6 7 8"}},
        {"bubble off",
         [](auto& f) { f.bot.actBubble(0); },
         {inRoom(16)}},
        {"a bubble status of 1 is neither: nothing is sent",
         [](auto& f) { f.bot.actBubble(1); },
         {}},
    });
}

TEST(CommandsRoomActions, TalkUsesTheRoomCounterOfTheMoment) {
    CommandFixture f;
    f.chat().botRoomCount = 300;
    f.bot.actTalk("", "");
    ASSERT_EQ(f.socket.sent.size(), 1u);
    // The first five bytes of the packet are skipped. The counter 300 is 1 * 256 + 44, so it shows
    // as 1 44.
    EXPECT_EQ(dec(f.socket.sent[0].substr(5, 5)), "0 15 0 1 44");
}

TEST(CommandsRoomActions, FailuresKeepWhatWasChangedBeforeComposing) {
    CommandFixture f;
    // The position text is converted while composing, and 300 is no byte. By then 5 and 6 are
    // stored and the group is left, which the checks below confirm.
    EXPECT_THROW(f.bot.actEnterRoom("", 5, 6, "1 300"), InvalidArgument);
    EXPECT_TRUE(f.socket.sent.empty());
    expectPosition(f, 5, 6);
    expectLeftGroup(f);

    // The gesture block is read as notation for its space count.
    EXPECT_THROW(f.bot.actTalk("hi", "jump 300"), InvalidArgument);
    // 32 bytes: the space of the length byte starts a value of 300.
    EXPECT_THROW(f.bot.actTalk("hi", "300" + std::string(29, 'x')), InvalidArgument);
    // A custom code goes out byte for byte, yet its spaces are counted through the same reading as
    // notation, so the characters 300 fail here too.
    EXPECT_THROW(f.bot.actTalk("hi", "wave", "", "7 300"), InvalidArgument);
    // A gesture too long for its block fails even beside a custom code.
    EXPECT_THROW(f.bot.actTalk("hi", std::string(65536, 'g'), "", "7"), InvalidArgument);
    EXPECT_THROW(f.bot.actBubble(-1, "", "1 2 3 256"), InvalidArgument);
    EXPECT_TRUE(f.socket.sent.empty());
    // The fixture starts at 129, so none of the failed calls used up a sequence number.
    EXPECT_EQ(f.chat().sendSeq, 129);
}

TEST(CommandsRoomActions, NothingIsWrittenWhileTheSocketIsClosed) {
    CommandFixture f;
    f.socket.Close();
    f.bot.actEnterRoom("", 4, 5);
    EXPECT_TRUE(f.socket.sent.empty());
    expectPosition(f, 4, 5);
    // A command that was composed takes its sequence number, 129 to 130, even though the closed
    // socket got nothing.
    EXPECT_EQ(f.chat().sendSeq, 130);
}

// The room number is held between 1 and 255, so 0 goes out as 1 and 300 as 255. Unlike
// actEnterRoom, entering at 0 0 really sends zeros and does not fall back on the bot's position.
// An x other than 0 moves the bot, while a y alone does not. A private room sends its name first
// and the address later, and carries no room number.
TEST(CommandsNavigation, ExactBytes) {
    // The counter in use, 4, comes before the bot's SID and the next one, 5, ends this beginning.
    // A move for another actor has 0 1 after the SID and does not carry the next counter.
    const std::string own = "0 15 0 0 4 1 2 3 4 0 0 0 5 ";
    // The fixture's counter starts at 7; setting 4 before the call makes the expected 4 and 5
    // depend on this value.
    auto at4 = [](auto& f) { f.chat().botRoomCount = 4; };
    runCommandTable({
        {"the bot's own move announces the next counter",
         [=](auto& f) { at4(f); f.bot.rmgotoURL("a.b", 7, false); },
         {own + lp("a.b") + " 0 1 7 0 0"},
         [](auto& f) { EXPECT_EQ(f.chat().botRoomCount, 5); }},
        {"another actor's move counts up too",
         [=](auto& f) { at4(f); f.bot.rmgotoURL("a.b", 7, false, 0, 0, false, "", "", "9 9 9 9"); },
         {"0 15 0 0 4 9 9 9 9 0 1 " + lp("a.b") + " 0 1 7 0 0"},
         [](auto& f) { EXPECT_EQ(f.chat().botRoomCount, 5); }},
        {"room number 0 becomes 1",
         [=](auto& f) { at4(f); f.bot.rmgotoURL("a", 0, false); },
         {own + lp("a") + " 0 1 1 0 0"}},
        {"room number 300 becomes 255",
         [=](auto& f) { at4(f); f.bot.rmgotoURL("a", 300, false); },
         {own + lp("a") + " 0 1 255 0 0"}},
        {"entering at 0 0 ignores the bot's position",
         [=](auto& f) { at4(f); f.chat().botX = 50; f.chat().botY = 60; f.bot.rmgotoURL("a", 2, true); },
         {own + lp("a") + " 1 2 0 0 0 0 1 2 0 0"},
         [](auto& f) { expectPosition(f, 50, 60); }},
        {"entering at a position moves the bot",
         [=](auto& f) { at4(f); f.bot.rmgotoURL("a", 2, true, 300, 6); },
         {own + lp("a") + " 1 2 1 44 0 6 1 2 0 0"},
         [](auto& f) { expectPosition(f, 300, 6); }},
        {"a y without an x leaves botY",
         [=](auto& f) { at4(f); f.bot.rmgotoURL("a", 2, false, 0, 6); },
         {own + lp("a") + " 0 1 2 0 0"},
         [](auto& f) { expectPosition(f, 0, 0); }},
        {"CustomXY 0 replaces the entering field",
         [=](auto& f) { at4(f); f.bot.rmgotoURL("a", 2, true, 5, 5, false, "", "0"); },
         {own + lp("a") + " 0 1 2 0 0"}},
        {"a private room carries the name and then the address",
         [=](auto& f) { at4(f); f.bot.rmgotoURL("http://x", 9, false, 0, 0, true, "den"); },
         {own + lp("den") + " 0 0 " + lp("http://x") + " 0 0"}},
        {"a private room with an empty address",
         [=](auto& f) { at4(f); f.bot.rmgotoURL("", 9, false, 0, 0, true, "den"); },
         {own + lp("den") + " 0 0 0 0 0 0"}},
        {"set a room's name",
         [](auto& f) { f.bot.rmsetName("a.b", "Den"); },
         {direct(23) + " " + lp("a.b") + " " + lp("Den")}},
        {"set a room's name with two empty texts",
         [](auto& f) { f.bot.rmsetName("", ""); },
         {direct(23) + " 0 0 0 0"}},
        {"SID information defaults to the room's inner SID",
         [](auto& f) { f.bot.rmRequestSIDinfo(); },
         {direct(21) + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 10 11 12 13"}},
        {"SID information on a given SID",
         [](auto& f) { f.bot.rmRequestSIDinfo("5 6 7 8"); },
         {direct(21) + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 5 6 7 8"}},
    });
}

TEST(CommandsNavigation, OwnMoveAtTheLastCounterFailsBeforeSending) {
    CommandFixture f;
    f.chat().botRoomCount = 32767;
    // The bot's own command carries the next counter, and 32767 + 1 does not fit a 16-bit Integer.
    // The failure therefore comes while composing, after the position was stored and before
    // anything is sent.
    EXPECT_THROW(f.bot.rmgotoURL("a", 1, true, 3, 4), Overflow);
    EXPECT_TRUE(f.socket.sent.empty());
    EXPECT_EQ(f.chat().botRoomCount, 32767);
    expectPosition(f, 3, 4);
}

TEST(CommandsNavigation, OtherMoveAtTheLastCounterFailsAfterSending) {
    CommandFixture f;
    f.chat().botRoomCount = 32767;
    // For another actor the next counter is not part of the command, so the packet is already out
    // when counting up overflows.
    EXPECT_THROW(f.bot.rmgotoURL("a", 1, false, 0, 0, false, "", "", "9 9 9 9"), Overflow);
    EXPECT_EQ(f.socket.sent.size(), 1u);
    EXPECT_EQ(f.chat().botRoomCount, 32767);
}

TEST(CommandsNavigation, InvalidArgumentDoesNotCountUp) {
    CommandFixture f;
    // The position 3, 4 is stored even though the bot is not entering, and before the 300 in
    // CustomXY is refused. The counter is raised later, so it stays at the fixture's 7.
    EXPECT_THROW(f.bot.rmgotoURL("a", 1, false, 3, 4, false, "", "1 300"), InvalidArgument);
    EXPECT_TRUE(f.socket.sent.empty());
    EXPECT_EQ(f.chat().botRoomCount, 7);
    expectPosition(f, 3, 4);
}

TEST(CommandsNavigation, AListingHandledInsideThePostSendYieldSetsTheCounterLast) {
    CommandFixture f;
    std::int16_t seenInYield = 0;
    f.host.duringYield = [&] {
        seenInYield = f.chat().botRoomCount;  // already counted up
        f.chat().botRoomCount = 20;           // the server's listing
        return false;
    };
    // The counter goes from 7 to 8 before the yield, the handler then sets 20, and 20 must
    // survive. Raising or storing the counter after the yield would overwrite what the server's
    // listing had just set.
    f.bot.rmgotoURL("a", 1, false);
    EXPECT_EQ(seenInYield, 8);
    EXPECT_EQ(f.chat().botRoomCount, 20);
}

TEST(CommandsNavigation, NothingConnectedStillCountsUp) {
    CommandFixture f;
    f.socket.Close();
    f.bot.rmgotoURL("a", 1, false);
    EXPECT_TRUE(f.socket.sent.empty());
    // Counting up does not depend on the packet being written: 7 becomes 8 with the socket closed.
    EXPECT_EQ(f.chat().botRoomCount, 8);
}

TEST(CommandsNavigation, PrivateRoomAddressYieldsLikeNotationBeforeTheCounterIsRead) {
    CommandFixture f;
    // A listing that arrives during the rendering of the address changes
    // the counter the command then carries.
    f.host.duringYield = [&] {
        f.chat().botRoomCount = 40;
        return false;
    };
    // At 201 bytes the address is long enough for its rendering to yield, which lets the handler
    // run before the command is put together.
    f.bot.rmgotoURL(std::string(201, 'u'), 1, false, 0, 0, true, "den");
    ASSERT_EQ(f.socket.sent.size(), 1u);
    // These 13 bytes reach from the start of the command to the next counter. Both counters come
    // from the 40 set during the rendering; had the counter been read earlier, they would be 7 and
    // 8.
    EXPECT_EQ(dec(f.socket.sent[0].substr(5, 13)), "0 15 0 0 40 1 2 3 4 0 0 0 41");
    // One yield for each byte of the address, then the one after the send.
    EXPECT_EQ(f.host.yields, 201u + 1u);
    EXPECT_EQ(f.chat().botRoomCount, 41);
}
