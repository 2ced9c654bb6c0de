// Getuser and BuildUser: the encoded entity and its Entity record.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fakes.h"
#include "parleybot/errors.h"
#include "records/entity.h"
#include "records/entity_wire.h"

using namespace parleybot;
using parleybot::records::BuildUser;
using parleybot::records::Getuser;
using parleybot::testing::bytesOf;

namespace {

// Encoded entities, written out field by field in wire order.
std::string u16(std::size_t v) { return bytesOf({static_cast<int>(v >> 8 & 255), static_cast<int>(v & 255)}); }
// The length goes first in two bytes, high byte first, so "Ann" becomes 0 3 A n n. u16 keeps just
// the low 16 bits, so a text passed here must stay below 65,536 bytes for its prefix to be true.
std::string text(std::string_view t) { return u16(t.size()) + std::string(t); }
std::string concat(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}
// A position count of 0 and the one byte that follows even then, from 2 * 0 + 1.
const std::string kNoPositions = bytesOf({0, 0});
const std::string kNoParams = u16(0);

// The fields shared by every kind: the kind and a zero, four SID bytes, the position block, the
// name, two avnum bytes and the parameter block. With an empty name and the defaults this is 14
// bytes, the size the length-limit tests start from.
std::string head(int kind, std::string_view name, const std::string& xy = kNoPositions,
                 const std::string& params = kNoParams) {
    return bytesOf({kind, 0, 1, 2, 3, 4}) + xy + text(name) + bytesOf({0, 9}) + params;
}
// Four texts, four address bytes and three end bytes follow the shared fields. The last seven
// bytes have no length prefix, so a user cut there can still be decoded.
std::string user(std::string_view name, std::string_view nick = "", std::string_view loc = "",
                 std::string_view email = "", std::string_view version = "") {
    return head(1, name) + text(nick) + text(loc) + text(email) + text(version) +
           bytesOf({10, 0, 0, 1}) + bytesOf({7, 8, 9});
}
// The nested count comes from `kids`, so a test that needs a false count overwrites it afterwards
// or writes the group out by hand. The owner block comes after the nested entities: a count byte,
// then four bytes for each counted owner.
std::string group(std::string_view name, const std::vector<std::string>& kids,
                  std::size_t type = 4, const std::string& owner = bytesOf({1, 5, 6, 7, 8})) {
    return head(2, name) + u16(3) + u16(type) + u16(kids.size()) + concat(kids) + owner;
}

// Expects `bytes` to be exactly one complete entity, since anything after it would stay in the
// list. Getuser takes the entity off the front of its argument, so it works on a copy and `bytes`
// is left for the comparisons.
void expectRoundTrip(const std::string& bytes) {
    std::string list = bytes;
    const Entity e = Getuser(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(e.Fullstring, bytes);
    EXPECT_EQ(BuildUser(e), bytes);
}

}  // namespace

TEST(Getuser, UserFieldsInWireOrder) {
    const std::string bytes = user("Ann", "annie", "Oslo", "a@x", "3.0");
    std::string list = bytes;
    const Entity e = Getuser(list);
    EXPECT_EQ(e.type, bytesOf({1, 0}));
    EXPECT_EQ(e.sID, (sidNo{1, 2, 3, 4}));
    EXPECT_EQ(e.XY, kNoPositions);
    EXPECT_EQ(e.name, "Ann");
    EXPECT_EQ(e.avnum, bytesOf({0, 9}));
    EXPECT_EQ(e.param, kNoParams);
    EXPECT_EQ(e.idNick, "annie");
    EXPECT_EQ(e.idLoc, "Oslo");
    EXPECT_EQ(e.idEmail, "a@x");
    EXPECT_EQ(e.idversion, "3.0");
    // The address becomes decimal numbers with spaces between them, while endCode keeps its raw
    // bytes.
    EXPECT_EQ(e.idIP, "10 0 0 1");
    EXPECT_EQ(e.endCode, bytesOf({7, 8, 9}));
    EXPECT_EQ(e.grpsize, 0);
    EXPECT_EQ(e.grpkidstring, "");
    EXPECT_EQ(e.Fullstring, bytes);
    EXPECT_TRUE(list.empty()) << "the last entity of a listing leaves it empty";
}

TEST(Getuser, EmptyTextsAreTwoZeroBytesEach) {
    const std::string bytes = user("");
    // In order: type and SID, positions, name length, avnum, parameter count, four text lengths,
    // address and end code, 29 bytes in all. The sum checks the helper itself before the decoder
    // is judged by it.
    EXPECT_EQ(bytes.size(), 6u + 2 + 2 + 2 + 2 + 4 * 2 + 4 + 3);
    std::string list = bytes;
    const Entity e = Getuser(list);
    for (const std::string* t : {&e.name, &e.idNick, &e.idLoc, &e.idEmail, &e.idversion}) {
        EXPECT_EQ(*t, "");
    }
    EXPECT_EQ(e.idIP, "10 0 0 1");
    EXPECT_TRUE(list.empty());
}

TEST(Getuser, PositionBlockIsCountAndTwiceCountPlusOneBytes) {
    for (int count : {0, 1, 3}) {
        std::string xy(1, static_cast<char>(count));
        // A count of 3 gives 1 + 7 = 8 bytes. If the decoder took one byte more or less, the
        // name's length would be read from the wrong place, which is why the name is checked as
        // well.
        xy += std::string(2 * count + 1, '\x11');
        const std::string bytes = head(3, "n", xy);
        std::string list = bytes;
        const Entity e = Getuser(list);
        EXPECT_EQ(e.XY, xy) << count;
        EXPECT_EQ(e.name, "n") << count;
        EXPECT_TRUE(list.empty()) << count;
    }
}

TEST(Getuser, ParameterBlockIsKeptAsItCame) {
    // Two entries, each a three-byte reference, a two-byte length and the value. The second has
    // reference 65,535, the highest that fits while the first byte is zero, and an empty value,
    // which still takes its five bytes.
    const std::string params = u16(2) + bytesOf({0, 1, 2}) + text("ab") + bytesOf({0, 255, 255}) + text("");
    const std::string bytes = head(3, "n", kNoPositions, params) + "next";
    std::string list = bytes;
    const Entity e = Getuser(list);
    EXPECT_EQ(e.param, params);
    EXPECT_EQ(list, "next");
}

TEST(Getuser, ParameterEntriesMissingAtTheEndReadAsEmpty) {
    const std::string present = bytesOf({0, 1, 2}) + text("ab");
    std::string list = head(3, "n", kNoPositions, u16(3) + present);
    const Entity e = Getuser(list);
    // The count says three and one entry is there. Each of the two missing ones reads as a zero
    // reference and a zero length, 3 + 2 bytes, which makes the ten zeros; param is therefore
    // longer than what the input held.
    EXPECT_EQ(e.param, u16(3) + present + std::string(10, '\0'));
    EXPECT_TRUE(list.empty());
}

TEST(Getuser, OtherKindsEndAfterTheirParameters) {
    // Kind 8 is in the list because a search entry of type 8 is a group, while an entity of kind 8
    // has no group fields. 255 checks a kind byte with its top bit set.
    for (int kind : {0, 3, 8, 255}) {
        const std::string entity = head(kind, "room");
        std::string list = entity + user("after");
        const Entity e = Getuser(list);
        EXPECT_EQ(e.Fullstring, entity) << kind;
        EXPECT_EQ(e.idNick, "") << kind;
        EXPECT_EQ(e.endCode, "") << kind;
        EXPECT_EQ(e.grpkids, 0) << kind;
        EXPECT_EQ(e.grpowner, "") << kind;
        EXPECT_EQ(list, user("after")) << kind;
    }
}

TEST(Getuser, GroupWithoutNestedEntitiesHasItsOwnerRightAfterTheNumbers) {
    const std::string bytes = group("g", {});
    std::string list = bytes;
    const Entity e = Getuser(list);
    EXPECT_EQ(e.grpsize, 3);
    EXPECT_EQ(e.grptype, 4);
    EXPECT_EQ(e.grpkids, 0);
    EXPECT_EQ(e.grpkidstring, "");
    EXPECT_EQ(e.grpowner, bytesOf({1, 5, 6, 7, 8}));
    EXPECT_TRUE(list.empty());
}

TEST(Getuser, GroupWithThreeNestedUsers) {
    const std::vector<std::string> kids = {user("a", "n1"), user("bb"), user("ccc", "", "L")};
    const std::string bytes = group("g", kids);
    // The user after the group could be read as a fourth nested entity, so this shows that the
    // count ends the nesting and not the end of the input.
    std::string list = bytes + user("next");
    const Entity e = Getuser(list);
    EXPECT_EQ(e.grpkids, 3);
    EXPECT_EQ(e.grpkidstring, concat(kids));
    EXPECT_EQ(e.Fullstring, bytes);
    EXPECT_EQ(list, user("next"));
    EXPECT_EQ(BuildUser(e), bytes);
}

TEST(Getuser, ListingOfSeveralEntitiesIsTakenOneAtATime) {
    const std::vector<std::string> parts = {user("a"), group("g", {user("k")}), head(5, "x")};
    std::string list = concat(parts);
    for (const auto& part : parts) EXPECT_EQ(Getuser(list).Fullstring, part);
    EXPECT_TRUE(list.empty());
}

TEST(Getuser, SixteenBitGroupTypeCarriesItsTwosComplement) {
    // 0x8001 is 32,769, and 32,769 - 65,536 = -32,767. BuildUser has to turn the negative type
    // back into the same two bytes, although it refuses a negative group size.
    const std::string bytes = group("g", {}, 0x8001);
    std::string list = bytes;
    EXPECT_EQ(Getuser(list).grptype, -32767);
    expectRoundTrip(bytes);
}

TEST(Getuser, TruncatedUserDecodesAsFarAsItGoes) {
    // The address is re-encoded as the bytes its numbers stand for, so a user
    // cut inside or before it builds back to the bytes it was decoded from.
    struct Case {
        std::size_t cut;
        const char* idIP;
    };
    // The last seven bytes are the address and the end code. Cutting five leaves the address bytes
    // 10 and 0, hence "10 0"; cutting seven ends the input right after the texts, so the address
    // is empty too.
    const std::string whole = user("Ann", "annie");
    for (const Case c : {Case{5, "10 0"}, Case{7, ""}}) {
        std::string list = whole.substr(0, whole.size() - c.cut);
        const Entity e = Getuser(list);
        EXPECT_EQ(e.idNick, "annie") << c.cut;
        EXPECT_EQ(e.idIP, c.idIP) << c.cut;
        EXPECT_EQ(e.endCode, "") << c.cut;
        EXPECT_TRUE(list.empty()) << c.cut;
        EXPECT_EQ(BuildUser(e), e.Fullstring) << c.cut;
    }
}

// One parameter whose value makes an entity of kind 3 exactly `size` bytes.
std::string entityWithLongParameter(std::size_t size) {
    // The count takes the place of the empty block's; then the reference
    // (3 bytes) and the value's length (2).
    const std::size_t fixed = head(3, "").size() + 3 + 2;
    // For 32,766 bytes, `fixed` is 14 + 3 + 2 = 19 and the value gets the other 32,747. `size`
    // must be at least 19, or the unsigned subtraction wraps round.
    return head(3, "", kNoPositions, u16(1) + bytesOf({0, 0, 1}) + text(std::string(size - fixed, 'v')));
}

TEST(Getuser, EntityOfExactly32766BytesDecodes) {
    const std::string fixed = head(3, "");
    // The other 14 bytes are the fixed fields, so the name is 32,752 bytes long. This is the
    // longest entity accepted; the failures below include the same shape with one more byte.
    const std::string bytes = head(3, std::string(32766 - fixed.size(), 'n'));
    ASSERT_EQ(bytes.size(), 32766u);
    expectRoundTrip(bytes);
    const std::string longParameter = entityWithLongParameter(32766);
    ASSERT_EQ(longParameter.size(), 32766u);
    expectRoundTrip(longParameter);
}

namespace {

// One input that Getuser must refuse, with the kind of exception it must raise: Overflow for
// numbers or lengths past a limit, InvalidArgument for input that is missing or has no valid
// reading.
struct Failure {
    const char* what;
    std::string bytes;
    bool overflow;  // else InvalidArgument
};

std::vector<Failure> getuserFailures() {
    const std::string fixed = head(3, "");
    const std::string oneTooLong = head(3, std::string(32767 - fixed.size(), 'n'));
    std::string manyKids = group("g", {});
    // The count stands after the size and the type, two bytes each, so it starts four bytes behind
    // the shared fields. It is patched in place because 32,768 real nested entities would pass the
    // length limit by themselves.
    manyKids.replace(head(2, "g").size() + 4, 2, u16(32768));
    // The reference bytes 1 0 0 are 65,536, one more than the highest reference that decodes.
    const std::string bigRef = head(3, "n", kNoPositions, u16(1) + bytesOf({1, 0, 0}) + text("v"));
    const std::string noOwner = head(2, "g") + u16(3) + u16(4) + u16(0);
    // Two nested entities are counted and one is there. Getuser refuses this, while Getquery
    // accepts a search entry with the same shortage.
    const std::string missingKid = head(2, "g") + u16(3) + u16(4) + u16(2) + user("only");
    // In the last case a tiny input promises 65,535 entries. Filled in at five zero bytes each
    // they would come to 327,675 bytes, so the limit has to hold for bytes that are made up as
    // well as for bytes that are read.
    return {
        {"empty input", "", false},
        {"six bytes", bytesOf({1, 0, 1, 2, 3, 4}), false},
        {"a group that ends before its owner count byte", noOwner, false},
        {"a nested entity that is not there", missingKid, false},
        {"a reference number of 65,536", bigRef, false},
        {"a nested count of 32,768", manyKids + std::string(40, 'x'), true},
        {"an entity of 32,767 bytes", oneTooLong, true},
        {"a parameter value that ends past 32,767", entityWithLongParameter(32767), true},
        {"parameter entries past the end beyond 32,767", head(3, "n", kNoPositions, u16(65535)), true},
    };
}

}  // namespace

TEST(Getuser, FailuresLeaveTheListUnchanged) {
    for (const auto& f : getuserFailures()) {
        std::string list = f.bytes;
        // Getuser gets the list by reference and may shorten it only once the whole entity has
        // decoded, so that a caller who catches the exception still has all its bytes.
        const std::string before = list;
        if (f.overflow) {
            EXPECT_THROW(Getuser(list), Overflow) << f.what;
        } else {
            EXPECT_THROW(Getuser(list), InvalidArgument) << f.what;
        }
        EXPECT_EQ(list, before) << f.what;
    }
}

TEST(BuildUser, RejectsValuesWithoutAnEncoding) {
    // One nested user, so that the cases on grpkids and grpkidstring start from a record where the
    // two agree.
    std::string list = group("g", {user("k")});
    const Entity base = Getuser(list);
    struct Case {
        const char* what;
        void (*change)(Entity&);
    };
    // Each change makes one field impossible to write: a SID component has one byte, a name length
    // and a group size two. The last two cases break the agreement between grpkids and the bytes
    // in grpkidstring, which BuildUser has to decode to find out.
    const Case cases[] = {
        {"a SID component of 256", [](Entity& e) { e.sID.SidNo3 = 256; }},
        {"a negative SID component", [](Entity& e) { e.sID.SidNo1 = -1; }},
        {"a name of 65,536 bytes", [](Entity& e) { e.name.assign(65536, 'n'); }},
        {"a group size of 65,536", [](Entity& e) { e.grpsize = 65536; }},
        {"a negative group size", [](Entity& e) { e.grpsize = -1; }},
        {"a negative nested count", [](Entity& e) { e.grpkids = -1; }},
        {"more nested entities than grpkidstring holds", [](Entity& e) { e.grpkids = 2; }},
        {"a nested entity that does not decode", [](Entity& e) { e.grpkidstring.resize(5); }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that an exception can come only from that case's own
        // change.
        Entity e = base;
        c.change(e);
        EXPECT_THROW(BuildUser(e), InvalidArgument) << c.what;
    }
}

TEST(BuildUser, UserTextsOfAHostRecordAreLengthPrefixed) {
    // Fullstring stays empty here, so the result has to come from the fields. The texts that are
    // not set still appear in the encoding, as two zero bytes each.
    Entity e;
    e.type = bytesOf({1, 0});
    e.sID = {9, 8, 7, 6};
    e.XY = kNoPositions;
    e.name = "Bob";
    e.avnum = bytesOf({0, 1});
    e.param = kNoParams;
    e.idNick = "b";
    e.idIP = "192 168 0 1";
    e.endCode = bytesOf({1, 2, 3});
    const std::string expected = bytesOf({1, 0, 9, 8, 7, 6, 0, 0}) + text("Bob") + bytesOf({0, 1}) +
                                 kNoParams + text("b") + text("") + text("") + text("") +
                                 bytesOf({192, 168, 0, 1, 1, 2, 3});
    EXPECT_EQ(BuildUser(e), expected);
}

TEST(BuildUser, RebuildsExactlyGrpkidsNestedEntitiesAtAnyDepth) {
    // A nested group with nested entities of its own: counting each rebuilt
    // entity's own nested ones against the outer count would stop early.
    const std::string inner = group("inner", {user("a"), user("b")});
    // The outer count is 2, for `inner` and "c", although four entities lie inside the outer
    // group. An early stop would lose the user "c".
    const std::string bytes = group("outer", {inner, user("c")});
    expectRoundTrip(bytes);
    std::string list = bytes;
    const Entity e = Getuser(list);
    EXPECT_EQ(e.grpkids, 2);
    EXPECT_EQ(e.grpkidstring, inner + user("c"));
}

TEST(Getuser, DeepNestingWithinTheLengthLimitRoundTrips) {
    // Each wrapping adds 21 bytes: 14 shared, six for the numbers and one for an owner count of
    // zero. From the 33 bytes of the user this takes 1,523 levels and ends at 32,016 bytes, below
    // the limit of 32,766.
    std::string bytes = user("leaf");
    while (bytes.size() < 32000) bytes = group("", {bytes}, 0, bytesOf({0}));
    expectRoundTrip(bytes);
}

TEST(Getuser, DeepNestingPastTheLengthLimitFailsWithoutExhaustingTheStack) {
    // About 1.2 MB of groups nested one in the other: a hostile listing.
    const std::string level = head(2, "") + u16(0) + u16(0) + u16(1);
    std::string bytes;
    const int depth = 60000;
    // Each level is 20 bytes and opens a group with one nested entity, so the length limit is
    // already passed within the first 1,639 levels. Recursing through all 60,000 before checking
    // the length could use up the stack.
    for (int i = 0; i < depth; ++i) bytes += level;
    bytes += user("leaf");
    // One zero owner count closes each open group. The nesting is thus complete, and the length is
    // the one reason left to refuse it.
    bytes += std::string(depth, '\0');
    std::string list = bytes;
    EXPECT_THROW(Getuser(list), Overflow);
    EXPECT_EQ(list.size(), bytes.size());
}

// --- round trip over generated entities ---

namespace {

// Builds random but well-formed entities directly as bytes, without BuildUser, so that a mistake
// shared by encoder and decoder can't hide. A seed repeats its entities within one build; another
// standard library may draw different values from the same seed, as the distribution's algorithm
// is not fixed by the standard.
class EntityGenerator {
public:
    explicit EntityGenerator(unsigned seed) : rng_(seed) {}

    std::string entity(int depth) {
        const int roll = pick(0, 9);
        // Rolls 0 to 4 give a user, 5 to 7 a group, and 8 and 9 some other kind from 3 to 255:
        // about 50, 30 and 20 percent.
        const int kind = roll < 5 ? 1 : roll < 8 ? 2 : pick(3, 255);
        std::string out = bytesOf({kind, pick(0, 255)}) + randomBytes(4);
        const int c = pick(0, 3);
        out += bytesOf({c}) + randomBytes(2 * c + 1);
        out += text(randomBytes(pick(0, 12))) + randomBytes(2) + params();
        if (kind == 1) {
            for (int i = 0; i < 4; ++i) out += text(randomBytes(pick(0, 8)));
            out += randomBytes(4) + randomBytes(3);
        } else if (kind == 2) {
            // Groups at depth 3 get no nested entities, which ends the recursion. The largest tree
            // has 1 + 3 + 9 + 27 = 40 entities of at most 112 bytes, 4,480 in all, so a generated
            // entity can't run into the length limit.
            const int kids = depth < 3 ? pick(0, 3) : 0;
            // The first two bytes are the size and may have their top bit set. Since BuildUser
            // refuses a negative size, the round trip depends on the size being read as unsigned.
            out += randomBytes(2) + randomBytes(2) + u16(kids);
            for (int i = 0; i < kids; ++i) out += entity(depth + 1);
            const int m = pick(0, 3);
            out += bytesOf({m}) + randomBytes(4 * m);
        }
        return out;
    }

private:
    // Both ends are included, and each call moves the generator on. Adding or removing a call
    // therefore changes everything generated after it for the same seed.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    std::string randomBytes(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(pick(0, 255)));
        return out;
    }
    std::string params() {
        const int n = pick(0, 3);
        std::string out = u16(n);
        for (int i = 0; i < n; ++i) {
            // The reference's first byte is fixed at zero, because a reference of 65,536 or more
            // doesn't decode.
            out += bytesOf({0}) + randomBytes(2) + text(randomBytes(pick(0, 6)));
        }
        return out;
    }
    std::mt19937 rng_;
};

}  // namespace

TEST(Getuser, GeneratedEntitiesRoundTrip) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        EntityGenerator gen(seed);
        const std::string bytes = gen.entity(0);
        // Drawn from the same generator, which has moved on, so it is a different entity. It shows
        // whether Getuser stops at the right byte.
        const std::string trailer = gen.entity(0);
        std::string list = bytes + trailer;
        Entity fieldByField;
        // Has to run before Getuser, which removes the entity from the list. The slower reading
        // serves as the reference for the one under test.
        records::wire::fill(records::wire::decodeFieldByField(list, 0), fieldByField);
        const Entity e = Getuser(list);
        ASSERT_EQ(e, fieldByField) << "seed " << seed;
        ASSERT_EQ(e.Fullstring, bytes) << "seed " << seed;
        ASSERT_EQ(BuildUser(e), bytes) << "seed " << seed;
        ASSERT_EQ(list, trailer) << "seed " << seed;
    }
}

TEST(TakeEntity, AReusedRecordHoldsWhatAFreshOneWould) {
    // A listing fills one record per occupant in turn: a user after a group,
    // or a short entity after a long one, keeps nothing of the one before.
    EntityGenerator gen(99);
    std::string listing;
    for (int i = 0; i < 60; ++i) listing += gen.entity(0);
    // The whole user is 37 bytes, so the cut falls right after its texts. Its address and end code
    // must come out empty, where a reused record could still show old ones.
    listing += user("Ann", "annie").substr(0, 30);  // cut inside the last one
    // Three separate positions in one listing, one for each way of moving through it. They point
    // into `listing`, which must not change while they are in use.
    std::string_view reusedRest(listing), freshRest(listing), skippedRest(listing);
    Entity reused;
    while (!freshRest.empty()) {
        const std::size_t at = listing.size() - freshRest.size();
        Entity fieldByField;
        // Reads at the same place as the takeEntity call below, so it has to come before freshRest
        // moves on.
        records::wire::fill(records::wire::decodeFieldByField(freshRest, 0), fieldByField);
        const Entity fresh = records::takeEntity(freshRest);
        records::takeEntity(reusedRest, reused);
        records::skipEntity(skippedRest);
        ASSERT_EQ(fresh, fieldByField) << "at " << at;
        ASSERT_EQ(reused, fresh) << "at " << at;
        ASSERT_EQ(reusedRest.size(), freshRest.size());
        ASSERT_EQ(skippedRest.size(), freshRest.size()) << "at " << at;
    }
}

TEST(BuildUser, NestedEntityCutInItsParametersIsRebuiltWithTheMissingEntries) {
    // grpkidstring set by a host: the nested entity's second parameter is
    // missing, and comes back as the five zero bytes Getuser reads for it.
    const std::string entry = bytesOf({0, 1, 2}) + text("ab");
    std::string list = group("g", {user("k")});
    Entity e = Getuser(list);
    // grpkids is still 1 and matches the one entity here. That entity announces two parameters and
    // ends after the first.
    e.grpkidstring = head(3, "n", kNoPositions, u16(2) + entry);
    const std::string expected = group("g", {head(3, "n", kNoPositions, u16(2) + entry + std::string(5, '\0'))});
    EXPECT_EQ(BuildUser(e), expected);
}

// A nested user is measured, not decoded, when it is whole: at every cut of
// its bytes and at offsets that carry it to the length limit and past, the
// measure is what the decoding reads (its length, the bytes it rebuilds, or
// the failure it raises).
TEST(DecodeLength, MeasuresWhatTheDecodingReadsAtEveryCutAndOffset) {
    const std::string withParams =
        head(1, "guest", bytesOf({2, 0, 1, 0, 2, 0, 3, 0, 4, 0}), u16(1) + bytesOf({0, 0, 5}) + text("v")) +
        text("Nick") + text("Oslo") + text("") + text("pbot/1") + bytesOf({127, 0, 0, 1, 0, 0, 0});
    // Two parameters are counted and one is written, so the second is read from the empty texts
    // behind it: five of their zero bytes become reference 0 and length 0, and the fields after it
    // shift.
    const std::string cutInParams =
        head(1, "n", kNoPositions, u16(2) + bytesOf({0, 0, 5}) + text("v")) + text("") + text("") +
        text("") + text("") + bytesOf({1, 2, 3, 4, 5, 6, 7});
    for (const std::string& whole : {user("alice", "a", "b", "c", "d"), withParams, cutInParams}) {
        for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
            // Odd cuts get three more bytes and even cuts simply end, so the readers meet both the
            // end of the input and unrelated bytes at the place of the cut.
            const std::string in = whole.substr(0, cut) + (cut % 2 ? std::string(3, '\x01') : std::string());
            // The middle three offsets put the end of the uncut bytes at 32,700, 32,767 and
            // 32,768, on both sides of the limit; 40,000 starts beyond it. The subtractions are
            // unsigned and need `whole` to be no longer than 32,700 bytes.
            for (std::size_t offset : {std::size_t{0}, 32700 - whole.size(), 32767 - whole.size(),
                                       32768 - whole.size(), std::size_t{40000}}) {
                // Both start with the same content, so the two functions must also agree on what
                // they do with text already there, even when they fail.
                std::string measured = "x", decoded = "x";
                std::string measuredFailure, decodedFailure;
                std::size_t measuredLength = 0, decodedLength = 0;
                try {
                    measuredLength = records::wire::decodeLength(in, offset, &measured);
                } catch (const std::exception& e) {
                    measuredFailure = e.what();
                }
                try {
                    decodedLength = records::wire::decode(in, offset, &decoded).length;
                } catch (const std::exception& e) {
                    decodedFailure = e.what();
                }
                ASSERT_EQ(measuredFailure, decodedFailure) << cut << " at " << offset;
                ASSERT_EQ(measuredLength, decodedLength) << cut << " at " << offset;
                ASSERT_EQ(measured, decoded) << cut << " at " << offset;
                // The calls below would raise the same failure again, this time with nothing to
                // catch it.
                if (!decodedFailure.empty()) continue;
                // A whole user is read in one pass: field for field what
                // the reading of each field in turn gives.
                Entity onePass, fieldByField;
                records::wire::fill(records::wire::decode(in, offset, nullptr), onePass);
                records::wire::fill(records::wire::decodeFieldByField(in, offset), fieldByField);
                ASSERT_EQ(onePass, fieldByField) << cut << " at " << offset;
            }
            // A listing's occupant (at offset 0), taken into a record that
            // held a group, or skipped: the same record, rest and failure.
            std::string_view takenRest(in), skippedRest(in);
            std::string takenFailure, skippedFailure;
            std::string heldGroup = group("g", {user("k"), user("l")});
            // Filled from a group with two users, so that group fields left over in the record
            // would show up against the fresh one.
            Entity taken = Getuser(heldGroup), fieldByField;
            try {
                records::takeEntity(takenRest, taken);
            } catch (const std::exception& e) {
                takenFailure = e.what();
            }
            try {
                records::skipEntity(skippedRest);
            } catch (const std::exception& e) {
                skippedFailure = e.what();
            }
            try {
                records::wire::fill(records::wire::decodeFieldByField(in, 0), fieldByField);
            } catch (const std::exception& e) {
                // When the reference reading fails, the other two must have failed with the same
                // message. An empty takenFailure or skippedFailure would mean that they accepted
                // the bytes.
                ASSERT_EQ(takenFailure, e.what()) << cut;
                ASSERT_EQ(skippedFailure, e.what()) << cut;
                continue;
            }
            ASSERT_EQ(takenFailure, "") << cut;
            ASSERT_EQ(skippedFailure, "") << cut;
            ASSERT_EQ(taken, fieldByField) << cut;
            ASSERT_EQ(taken.nestedEnds.count, 0) << cut;
            ASSERT_EQ(takenRest.size(), in.size() - fieldByField.Fullstring.size()) << cut;
            ASSERT_EQ(skippedRest.size(), takenRest.size()) << cut;
        }
    }
}

namespace {

// The record's published fields alone: what a host builds by hand.
Entity publishedFieldsOf(const Entity& e) {
    // Whatever is not visited by forEachField keeps its default value, so the copy carries nothing
    // that Getuser noted besides the published fields.
    Entity plain;
    forEachField<Entity>([&](auto field) { plain.*field.member = e.*field.member; });
    return plain;
}

// Turns an exception into text, so that two records can be compared whether they build or fail.
// Both must then fail with the same message, and the prefix sets a failure apart from built bytes.
std::string buildOrFailure(const Entity& e) {
    try {
        return BuildUser(e);
    } catch (const std::exception& failure) {
        return std::string("fails: ") + failure.what();
    }
}

}  // namespace

// Getuser keeps where the nested entities ended, and BuildUser starts from
// there: whatever a host changes in grpkidstring or grpkids between the two
// calls, the bytes are those a record of the same fields built by hand gives.
TEST(BuildUser, ChangedNestedEntitiesEncodeAsIfNeverDecoded) {
    const std::vector<std::string> kids = {user("ann", "a"), user("bob", "bo"), user("cy", "c"),
                                           group("inner", {user("dee")}), user("eve")};
    std::string list = group("g", kids);
    const Entity decoded = Getuser(list);
    // The copy lacks what Getuser noted on the side and still compares equal. Comparing records
    // would therefore show nothing here, and the test compares the built bytes instead.
    ASSERT_EQ(decoded, publishedFieldsOf(decoded));

    // The shared fields of "ann" take 17 bytes, so the nick's length is at 17 and 18 and its low
    // byte is at 18. The case that rewrites a length depends on this position.
    ASSERT_EQ(decoded.grpkidstring[head(1, "ann").size() + 1], 1);  // the first nick's length
    // The hard cases keep grpkidstring's size: the swapped users take 33 + 34 bytes in either
    // order, and "annx" without a nick takes 33 like "ann" with one. Remembered ends can't be
    // judged stale by the total length alone.
    const struct {
        const char* change;
        void (*apply)(Entity&);
    } changes[] = {
        {"none", [](Entity&) {}},
        {"a length rewritten in place",
         [](Entity& e) { e.grpkidstring[head(1, "ann").size() + 1] = 0; }},
        {"a kind rewritten in place", [](Entity& e) { e.grpkidstring[0] = 3; }},
        {"the first two swapped (same size)",
         [](Entity& e) { e.grpkidstring = user("bob", "bo") + user("ann", "a") + e.grpkidstring.substr(
                                              user("ann", "a").size() + user("bob", "bo").size()); }},
        {"other users of the same size",
         [](Entity& e) { e.grpkidstring = user("annx", "") + user("bob", "bo") + e.grpkidstring.substr(
                                              user("ann", "a").size() + user("bob", "bo").size()); }},
        {"fewer counted", [](Entity& e) { e.grpkids = 2; }},
        {"none counted", [](Entity& e) { e.grpkids = 0; }},
        {"more counted, one more there", [](Entity& e) { ++e.grpkids, e.grpkidstring += user("fay"); }},
        {"cut short", [](Entity& e) { e.grpkidstring.resize(user("ann", "a").size() + 9); }},
        {"cleared", [](Entity& e) { e.grpkidstring.clear(); }},
        {"cleared, none counted", [](Entity& e) { e.grpkidstring.clear(), e.grpkids = 0; }},
        {"negative count", [](Entity& e) { e.grpkids = -1; }},
        {"no longer a group", [](Entity& e) { e.type[0] = 1; }},
    };
    for (const auto& c : changes) {
        // The copy also carries what Getuser noted, now possibly out of date. That is the
        // difference between the two sides of the comparison below.
        Entity changed = decoded;
        c.apply(changed);
        EXPECT_EQ(buildOrFailure(changed), buildOrFailure(publishedFieldsOf(changed))) << c.change;
    }
    EXPECT_EQ(BuildUser(decoded), group("g", kids));
}
