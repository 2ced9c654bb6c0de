// Getquery (a search entry to a LocatedUser) and grpReturnParam.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "parleybot/errors.h"
#include "records/query.h"

using namespace parleybot;
using parleybot::records::Getquery;
using parleybot::records::grpReturnParam;
using parleybot::testing::bytesOf;

namespace {

std::string u16(std::size_t v) { return bytesOf({static_cast<int>(v >> 8 & 255), static_cast<int>(v & 255)}); }
std::string text(std::string_view t) { return u16(t.size()) + std::string(t); }
// The reference takes three bytes, high byte first: 40,000 becomes 0 156 64.
std::string param(int ref, std::string_view value) {
    return bytesOf({ref >> 16 & 255, ref >> 8 & 255, ref & 255}) + text(value);
}
// Stands where the reader skips a byte. It isn't zero, so it would be noticed if it slipped into a
// neighbouring number or length.
const std::string kUnread = "\xEE";
const std::string kNoPositions = bytesOf({0});

// Search entries, written out field by field in wire order.
std::string entryHead(int t, std::string_view name, const std::string& xy = kNoPositions,
                      const std::string& params = u16(0)) {
    // The order differs from an entity's: the SID comes before the type, and the positions come
    // after the name. The position block is a count and two bytes for each, without the entity's
    // extra byte.
    return bytesOf({1, 2, 3, 4, t, 0}) + kUnread + text(name) + xy + params;
}
std::string userEntry(std::string_view name, std::string_view nick = "") {
    return entryHead(1, name) + kUnread + text(nick) + text("Rome") + text("e@x") +
           bytesOf({10, 0, 0, 1});
}
// `count` is the number of nested entries announced, by default the number given. A larger one
// makes a group that promises more than it holds. Type 8 has one more byte, which comes after its
// nested entries and not among the group's own fields.
std::string groupEntry(int t, std::string_view name, const std::vector<std::string>& kids,
                       std::size_t size = 3, std::size_t count = std::string::npos) {
    std::string out = entryHead(t, name) + u16(size) + kUnread + kUnread +
                      u16(count == std::string::npos ? kids.size() : count) +
                      bytesOf({5, 6, 7, 8}) + std::string(4, '\xEE');
    for (const auto& k : kids) out += k;
    if (t == 8) out += kUnread;
    return out;
}

}  // namespace

// Getuser refuses empty input; here it is a valid case that gives a default record.
TEST(Getquery, EmptyInputGivesAnEmptyRecord) {
    std::string in;
    EXPECT_EQ(Getquery(in), LocatedUser{});
    EXPECT_TRUE(in.empty());
}

TEST(Getquery, UserEntryFillsTheUserFields) {
    const std::string xy = bytesOf({1, 20, 30});
    const std::string params = u16(1) + param(7, "v");
    const std::string entry = entryHead(1, "Ann", xy, params) + kUnread + text("annie") +
                              text("Rome") + text("e@x") + bytesOf({10, 0, 0, 1});
    std::string in = entry + "rest";
    const LocatedUser u = Getquery(in);
    EXPECT_EQ(u.sID, "1 2 3 4");
    EXPECT_EQ(u.type, "1 0");
    EXPECT_EQ(u.name, "Ann");
    EXPECT_EQ(u.XY, "1 20 30");
    EXPECT_EQ(u.Params, params);
    EXPECT_EQ(u.idNick, "annie");
    EXPECT_EQ(u.idLoc, "Rome");
    EXPECT_EQ(u.idEmail, "e@x");
    EXPECT_EQ(u.idIP, "10 0 0 1");
    EXPECT_EQ(u.groupKids, 0);
    EXPECT_EQ(u.groupParentsID, "");
    EXPECT_EQ(u.parentSid, "");
    // Fullstring includes the skipped bytes, which appear in no other field.
    EXPECT_EQ(u.Fullstring, entry);
    EXPECT_EQ(in, "rest");
}

TEST(Getquery, GroupEntryFillsTheGroupFieldsAndNestedEntries) {
    const std::vector<std::string> kids = {userEntry("a"), userEntry("b", "bee")};
    const std::string entry = groupEntry(2, "club", kids, 9);
    std::string in = entry + "rest";
    const LocatedUser u = Getquery(in);
    EXPECT_EQ(u.type, "2 0");
    EXPECT_EQ(u.groupSize, 9);
    EXPECT_EQ(u.groupKids, 2);
    EXPECT_EQ(u.groupParentsID, "5 6 7 8");
    EXPECT_EQ(u.groupKidstring, kids[0] + kids[1]);
    EXPECT_EQ(u.idNick, "");
    EXPECT_EQ(u.idIP, "");
    EXPECT_EQ(u.Fullstring, entry);
    EXPECT_EQ(in, "rest");
}

TEST(Getquery, TypeEightIsAGroupWithOneMoreByte) {
    const std::string entry = groupEntry(8, "tour", {userEntry("a")});
    std::string in = entry + "rest";
    const LocatedUser u = Getquery(in);
    EXPECT_EQ(u.groupKidstring, userEntry("a"));
    EXPECT_EQ(u.Fullstring.size(), groupEntry(2, "tour", {userEntry("a")}).size() + 1);
    EXPECT_EQ(in, "rest");
}

TEST(Getquery, NestedEntriesTakeTheirOwnNestedEntries) {
    // "tour" has its extra byte after its own two entries. If that byte were left unread, "thing"
    // would start one byte early and everything after it would shift.
    const std::string tour = groupEntry(8, "tour", {userEntry("a"), groupEntry(2, "g", {userEntry("b")})});
    const std::vector<std::string> kids = {tour, entryHead(0, "thing"), userEntry("c")};
    const std::string entry = groupEntry(2, "club", kids);
    std::string in = entry + "rest";
    const LocatedUser u = Getquery(in);
    EXPECT_EQ(u.groupKidstring, kids[0] + kids[1] + kids[2]);
    EXPECT_EQ(u.Fullstring, entry);
    EXPECT_EQ(in, "rest");
}

TEST(Getquery, TypeZeroEndsAfterItsParameters) {
    const std::string entry = entryHead(0, "thing");
    std::string in = entry + "rest";
    EXPECT_EQ(Getquery(in).Fullstring, entry);
    EXPECT_EQ(in, "rest");
}

TEST(Getquery, GroupSizeCarriesItsTwosComplement) {
    // 0x8000 is 32,768, and 32,768 - 65,536 = -32,768.
    std::string in = groupEntry(2, "g", {}, 0x8000);
    EXPECT_EQ(Getquery(in).groupSize, -32768);
}

TEST(Getquery, NestedEntriesThatFindNoBytesAddNothing) {
    const std::string entry = groupEntry(2, "g", {}, 3, 2);
    std::string in = entry;
    const LocatedUser u = Getquery(in);
    // groupKids keeps the announced number even though no entry was found, so it can't be used to
    // count what groupKidstring holds.
    EXPECT_EQ(u.groupKids, 2);
    EXPECT_EQ(u.groupKidstring, "");
    EXPECT_EQ(u.Fullstring, entry);
    EXPECT_TRUE(in.empty());
}

TEST(Getquery, NestedCountsBeyondTheInputEndTakeWhatIsThere) {
    // Groups nested one in the other, each announcing 32,767 entries and
    // holding one: every level's missing entries find no bytes left.
    const std::string level = entryHead(2, "") + u16(0) + kUnread + kUnread + u16(32767) +
                              bytesOf({5, 6, 7, 8}) + std::string(4, '\xEE');
    std::string in;
    // Each level lacks 32,766 of its entries, over 65 million in all. A reader that tried each
    // missing one in turn would be very slow, so this also guards the running time.
    for (int i = 0; i < 2000; ++i) in += level;
    std::string tour = groupEntry(8, "tour", {userEntry("leaf")}, 3, 32767);
    tour.pop_back();  // its last byte comes after all its entries: not there either
    in += tour;
    const std::size_t size = in.size();
    const LocatedUser u = Getquery(in);
    EXPECT_EQ(u.groupKids, 32767);
    EXPECT_EQ(u.Fullstring.size(), size);
    // The outermost group's own fields are one `level`, 26 bytes; everything after them is nested.
    EXPECT_EQ(u.groupKidstring.size(), size - level.size());
    EXPECT_TRUE(in.empty());
}

TEST(Getquery, FailuresLeaveTheInputUnchanged) {
    std::string manyKids = groupEntry(2, "g", {});
    // The count follows the two size bytes and two skipped ones, so it starts four bytes after the
    // head.
    manyKids.replace(entryHead(2, "g").size() + 4, 2, u16(32768));
    struct Case {
        const char* what;
        std::string bytes;
        bool overflow;
    };
    // The name case announces nine bytes and has three. A missing nested entry is accepted, but a
    // field cut off inside an entry is not.
    const Case cases[] = {
        {"no position count byte", bytesOf({1, 2, 3, 4, 1, 0, 0}) + text("Ann"), false},
        {"a name cut short", bytesOf({1, 2, 3, 4, 1, 0, 0, 0, 9}) + "Ann", false},
        {"a reference number of 65,536", entryHead(0, "n", kNoPositions, u16(1) + param(65536, "v")), false},
        {"a nested count of 32,768", manyKids, true},
    };
    for (const auto& c : cases) {
        std::string in = c.bytes;
        if (c.overflow) {
            EXPECT_THROW(Getquery(in), Overflow) << c.what;
        } else {
            EXPECT_THROW(Getquery(in), InvalidArgument) << c.what;
        }
        EXPECT_EQ(in, c.bytes) << c.what;
    }
}

TEST(Getquery, DeepNestingDoesNotExhaustTheStack) {
    const std::string level = entryHead(2, "") + u16(0) + kUnread + kUnread + u16(1) +
                              bytesOf({5, 6, 7, 8}) + std::string(4, '\xEE');
    std::string in;
    // At 26 bytes a level this is 5.2 MB. No length limit stops the reading early as it does in
    // Getuser, so the reader really goes through all 200,000 levels and can't use a stack frame
    // for each.
    const int depth = 200000;
    for (int i = 0; i < depth; ++i) in += level;
    in += userEntry("leaf");
    const std::size_t size = in.size();
    const LocatedUser u = Getquery(in);
    EXPECT_EQ(u.Fullstring.size(), size);
    EXPECT_EQ(u.groupKidstring.size(), size - level.size());
    EXPECT_TRUE(in.empty());
}

TEST(GrpReturnParam, LooksUpTheFirstMatch) {
    // Reference 3 appears twice to show that the first wins. 40,000 fits the encoding but not the
    // signed 16-bit number that is looked up.
    const std::string block = u16(4) + param(3, "three") + param(5, "") + param(3, "again") +
                              param(40000, "big");
    struct Case {
        const char* what;
        std::string params;
        std::int16_t num;
        std::optional<std::string> expected;
    };
    // 40,000 - 65,536 = -25,536 has the same low 16 bits as the stored reference and still must
    // not match. Entries that are counted but missing read as number 0 with an empty value, so
    // looking up 0 finds "" while 2 finds nothing. Entries beyond the count are not searched.
    const Case cases[] = {
        {"first of two with the same number", block, 3, "three"},
        {"an empty value is a value", block, 5, ""},
        {"no such number", block, 4, std::nullopt},
        {"above 32,767 never matches", block, static_cast<std::int16_t>(40000 - 65536), std::nullopt},
        {"an empty block", "", 0, std::nullopt},
        {"count larger than the entries, number 0", u16(3) + param(1, "x"), 0, ""},
        {"count larger than the entries, another number", u16(3) + param(1, "x"), 2, std::nullopt},
        {"count smaller than the entries", u16(1) + param(1, "x") + param(2, "y"), 2, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(grpReturnParam(c.params, c.num), c.expected) << c.what;
}
