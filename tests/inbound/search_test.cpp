// Search replies, through their handler: the empty reply, N results, the
// room-number byte and the parameter re-encoding.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/sid.h"
#include "control/session.h"
#include "control_rig.h"
#include "fakes.h"
#include "inbound/handlers.h"
#include "parleybot/errors.h"

using namespace parleybot;
using namespace parleybot::testing;  // the fakes, the rig and the wire field builders

namespace {

using Names = std::vector<std::string>;

// Filler for the two single bytes of an entry that no expectation looks at. It is non-zero so that
// a reader which takes it for part of the length behind it goes wrong visibly, where a zero byte
// could pass unnoticed.
const std::string kUnused = "\xEE";

// Keeps the session, the io and the recorded events of one test together. The handler returns true
// for the empty reply and false once it has entries to report, so the tests check that result as
// well as the events.
struct Rig : SessionRig<> {
    bool handle(const std::string& command) { return inbound::searchReply(s, io, command); }
    // The entry is argument 2 of an idFounduser event. Both at() and std::get throw on a missing
    // event or a wrong type, so a bad index fails the test rather than reading rubbish.
    const LocatedUser& found(std::size_t nth) const {
        return std::get<LocatedUser>(events.events.at(nth).args.at(2));
    }
    // Argument 0 is the position of the result, counted from 1, and argument 1 is the total. Both
    // are 0 for an empty reply.
    std::int32_t arg(std::size_t nth, std::size_t i) const {
        return std::get<std::int32_t>(events.events.at(nth).args.at(i));
    }
};

// One search entry, field by field in wire order.
struct Entry {
    std::string sid = bytesOf({1, 2, 3, 4});
    std::string type = bytesOf({1, 0});
    std::string name = "Ann";
    std::string nick = "annie", loc = "Oslo", email = "a@x";
    std::string ip = bytesOf({10, 0, 0, 1});
    std::string roomURL = "vp://lobby", roomName = "Lobby";
    std::string roomType = bytesOf({8, 0});
    // Must agree with roomType: entry() writes this byte whenever it is set and does not check the
    // type. The default room type 8 0 has no number byte.
    std::optional<int> roomNumber;
    std::string parentSid = bytesOf({5, 6, 7, 8});
    std::string parentName = "Main";
    std::string parentType = bytesOf({8, 0});
    int inObs = 0;
    std::string params = u16(0);
};

std::string entry(const Entry& e) {
    std::string out = e.sid + e.type + kUnused + lp16(e.name) + kUnused + lp16(e.nick) +
                      lp16(e.loc) + lp16(e.email) + e.ip + lp16(e.roomURL) + lp16(e.roomName) +
                      e.roomType;
    // The byte sits between the room type and the parent SID, so a reader that decides wrongly
    // about it shifts every field that follows.
    if (e.roomNumber) out += bytesOf({*e.roomNumber});
    return out + e.parentSid + lp16(e.parentName) + e.parentType + bytesOf({e.inObs}) + e.params;
}

// 0 10 0, our SID, 0 0 0 1, a first text, two bytes not used, the count.
std::string reply(std::size_t count, const std::string& entries,
                  const std::string& unused = bytesOf({0, 0})) {
    // The count is written as given and not derived from the entries, which lets a test announce
    // three results and supply one.
    return frameOf(1, bytesOf({0, 10, 0, 1, 2, 3, 4, 0, 0, 0, 1}) + lp16("query") + unused +
                          u16(count) + entries);
}

}  // namespace

TEST(SearchReply, NoResultGivesOneBlankEventAndEndsTheDispatch) {
    Rig rig;
    EXPECT_TRUE(rig.handle(reply(0, "")));
    ASSERT_EQ(rig.events.names(), Names{"idFounduser"});
    EXPECT_EQ(rig.arg(0, 0), 0);
    EXPECT_EQ(rig.arg(0, 1), 0);
    LocatedUser blank;
    // The blank user differs from a default LocatedUser in its SID, which is the text of four zero
    // bytes and not an empty string.
    blank.sID = "0 0 0 0";
    EXPECT_EQ(rig.found(0), blank);
}

TEST(SearchReply, ZeroCountWithoutFourZeroBytesRaisesNothing) {
    // An empty reply is recognised by four zero bytes: the two unused ones and the two of the
    // count. Here one case spoils the second unused byte and the other removes the last count
    // byte, so neither qualifies although no result is announced.
    std::string cutShort = reply(0, "");
    cutShort.pop_back();  // three zero bytes, then the end
    struct Case {
        const char* what;
        std::string command;
    };
    const Case cases[] = {
        {"non-zero bytes before the count", reply(0, "", bytesOf({0, 1}))},
        {"the four zero bytes cut short", cutShort},
    };
    for (const auto& c : cases) {
        Rig rig;
        EXPECT_FALSE(rig.handle(c.command)) << c.what;
        EXPECT_TRUE(rig.events.events.empty()) << c.what;
    }
}

TEST(SearchReply, EachResultInOrderWithTheTotal) {
    Rig rig;
    Entry bob;
    bob.sid = bytesOf({9, 9, 9, 9});
    bob.name = "Bob";
    bob.ip = bytesOf({192, 168, 0, 7});
    // The second entry differs in SID, name and address, so a handler that reported the first
    // entry twice would be caught.
    EXPECT_FALSE(rig.handle(reply(2, entry(Entry{}) + entry(bob))));
    ASSERT_EQ(rig.events.names(), (Names{"idFounduser", "idFounduser"}));
    EXPECT_EQ(rig.arg(0, 0), 1);
    EXPECT_EQ(rig.arg(1, 0), 2);
    EXPECT_EQ(rig.arg(0, 1), 2);
    EXPECT_EQ(rig.arg(1, 1), 2);

    // Starts from the codec's blank user so that fields with no place in the entry keep their
    // blank values in the comparison. Note the two forms of a type: roomType stays raw bytes,
    // while type and parentType become text such as "8 0".
    LocatedUser ann = codec::blankLocatedUser();
    ann.sID = "1 2 3 4";
    ann.type = "1 0";
    ann.name = "Ann";
    ann.idNick = "annie";
    ann.idLoc = "Oslo";
    ann.idEmail = "a@x";
    ann.idIP = "10 0 0 1";
    ann.roomURL = "vp://lobby";
    ann.roomName = "Lobby";
    ann.roomType = bytesOf({8, 0});
    ann.parentSid = "5 6 7 8";
    ann.parentName = "Main";
    ann.parentType = "8 0";
    ann.Params = u16(0);
    EXPECT_EQ(rig.found(0), ann) << "XY, the group fields and Fullstring stay blank";
    EXPECT_EQ(rig.found(1).sID, "9 9 9 9");
    EXPECT_EQ(rig.found(1).name, "Bob");
    EXPECT_EQ(rig.found(1).idIP, "192 168 0 7");
}

TEST(SearchReply, RoomNumberByteOnlyForOtherRoomTypes) {
    struct Case {
        std::string roomType;
        std::optional<int> roomNumber;
    };
    // With first byte 8, the second bytes 0, 32, 128, 129 and 130 mean no number follows. 8 1 and
    // 3 0 do carry one.
    const Case cases[] = {
        {bytesOf({8, 0}), std::nullopt},  {bytesOf({8, 129}), std::nullopt},
        {bytesOf({8, 128}), std::nullopt}, {bytesOf({8, 32}), std::nullopt},
        {bytesOf({8, 130}), std::nullopt}, {bytesOf({3, 0}), 42},
        {bytesOf({8, 1}), 7},
    };
    for (const auto& c : cases) {
        Rig rig;
        Entry e;
        e.roomType = c.roomType;
        e.roomNumber = c.roomNumber;
        rig.handle(reply(1, entry(e)));
        const auto& u = rig.found(0);
        const std::string what = codec::sidTextOfBytes(c.roomType);
        EXPECT_EQ(u.roomType, c.roomType) << what;
        EXPECT_EQ(u.roomNum, c.roomNumber.value_or(0)) << what;
        // The parent fields prove that the reader kept its place. For type 8 1 with number 7 the
        // wire holds 8 1 7 5 6 7 8; leaving the 7 unread would make the parent SID "7 5 6 7".
        EXPECT_EQ(u.parentSid, "5 6 7 8") << what;
        EXPECT_EQ(u.parentName, "Main") << what;
    }
}

TEST(SearchReply, InObserverFlagIsAnyNonZeroByte) {
    // 5 and 255 rule out a test for exactly 1, and a test of the lowest bit or the sign could not
    // satisfy all four values.
    for (int flag : {0, 1, 5, 255}) {
        Rig rig;
        Entry e;
        e.inObs = flag;
        rig.handle(reply(1, entry(e)));
        EXPECT_EQ(rig.found(0).InObs, flag != 0) << flag;
    }
}

TEST(SearchReply, ParametersAreReEncodedAsAParameterBlock) {
    // A block is a count, then for each parameter a three-byte reference number, high byte first,
    // and a text with its length. Here 0 1 2 is 258 with "ab", and 0 255 255 is 65535, the largest
    // number that fits two bytes, with an empty text.
    const std::string two = u16(2) + bytesOf({0, 1, 2}) + lp16("ab") + bytesOf({0, 255, 255}) + lp16("");
    for (const std::string& params : {u16(0), two}) {
        Rig rig;
        Entry e;
        e.params = params;
        rig.handle(reply(2, entry(e) + entry(Entry{})));
        EXPECT_EQ(rig.found(0).Params, params);
        EXPECT_EQ(rig.found(1).name, "Ann") << "the next entry starts after the parameters";
    }
}

TEST(SearchReply, ReferenceNumberAbove65535KeepsItsThreeBytes) {
    Rig rig;
    Entry e;
    // 1 0 0 is 65536, which would come back as 0 if the number passed through 16 bits. The small
    // number 9 after it shows that the width does not depend on the value.
    e.params = u16(2) + bytesOf({1, 0, 0}) + lp16("v") + bytesOf({0, 0, 9}) + lp16("w");
    rig.handle(reply(1, entry(e)));
    EXPECT_EQ(rig.found(0).Params, e.params);
}

TEST(SearchReply, ReplyThatEndsEarlyStillRaisesOneEventPerAnnouncedEntry) {
    Rig rig;
    // Fields read past the end come out empty or zero instead of throwing, so entries two and
    // three are still reported, and the total stays at the announced 3.
    rig.handle(reply(3, entry(Entry{})));
    ASSERT_EQ(rig.events.names(), (Names{"idFounduser", "idFounduser", "idFounduser"}));
    EXPECT_EQ(rig.found(0).name, "Ann");
    EXPECT_EQ(rig.found(2).name, "");
    EXPECT_EQ(rig.found(2).roomNum, 0);
    EXPECT_EQ(rig.arg(2, 1), 3);
}

TEST(SearchReply, CountAbove32767FailsBeforeAnyEvent) {
    Rig rig;
    // 32768 is one more than a signed 16-bit number can hold. The short entry list cannot be the
    // cause of the throw, since a reply that merely ends early does not throw.
    EXPECT_THROW(rig.handle(reply(32768, entry(Entry{}))), Overflow);
    EXPECT_TRUE(rig.events.events.empty());
}
