// Decoding and re-encoding of one entity (layout in entity_wire.h).
//
// Reading rules: "n bytes at p" takes at most n bytes, fewer where the input
// ends, none past it; numbers read big-endian from the bytes taken (none
// read 0); a text advances the position by 2 plus the bytes taken. Nothing
// is validated against the data except what fails below:
// - fewer than 7 bytes, or a group that ends before its owner count byte:
//   InvalidArgument;
// - a position past 32,767 (counted within the outermost entity), or a
//   nested count above 32,767: Overflow;
// - a parameter reference number above 65,535: InvalidArgument.
// The group type carries the two's complement of its 16 bits.
//
// A decoded entity re-encodes as its fields written back in wire order,
// each text behind the length of the bytes actually taken; so a whole entity
// re-encodes to the bytes it came from, and a view's fields are what the
// record's fields re-encode from.
#include "records/entity_wire.h"

#include <algorithm>
#include <cstddef>

#include "codec/field_copy.h"
#include "codec/notation.h"
#include "codec/sid.h"
#include "parleybot/errors.h"
#include "records/param_block.h"

namespace parleybot::records::wire {

namespace {

constexpr unsigned char kUser = 1;
constexpr unsigned char kGroup = 2;

unsigned char kindOf(std::string_view type) {
    return type.empty() ? 0 : static_cast<unsigned char>(type[0]);
}

// 1-based reads over one entity; every position read or moved to is checked
// against the outermost entity's limit.
class Cursor {
public:
    Cursor(std::string_view in, std::size_t outerOffset)
        : in_(in), last_(kLastPosition - std::min(outerOffset, kLastPosition)) {}

    std::size_t check(std::size_t p) const {
        if (p > last_) throw Overflow("entity: position beyond 32,767");
        return p;
    }
    std::size_t lastPosition() const { return last_; }
    std::string_view in() const { return in_; }

    std::string_view take(std::size_t p, std::size_t n) const {
        check(p);
        if (p > in_.size()) return {};
        const std::size_t left = in_.size() - (p - 1);
        return {in_.data() + (p - 1), n < left ? n : left};
    }
    // Both bytes are read at once where the input holds them.
    std::int32_t u16(std::size_t p) const {
        check(p);
        if (p < in_.size()) return codec::bigEndian16(in_.data() + (p - 1));
        return codec::base10(take(p, 2));
    }
    bool holds(std::size_t p) const { return p <= in_.size(); }
    unsigned char byte(std::size_t p) const {
        check(p);
        return p <= in_.size() ? static_cast<unsigned char>(at(p)) : 0;
    }
    // The text at p into `out`; returns the position after it.
    std::size_t text(std::size_t p, std::string_view& out) const {
        out = take(p + 2, static_cast<std::size_t>(u16(p)));
        return check(p + 2 + out.size());
    }

private:
    // The byte at 1-based p, which the input holds.
    std::int32_t at(std::size_t p) const { return static_cast<unsigned char>(in_[p - 1]); }

    std::string_view in_;
    std::size_t last_;
};

void appendText(std::string& out, std::string_view text) {
    if (text.size() > 65535) throw InvalidArgument("BuildUser: text longer than 65,535 bytes");
    codec::appendU16(out, static_cast<std::uint16_t>(text.size()));
    out.append(text);
}

void appendSid(std::string& out, const sidNo& sid) {
    for (std::int16_t v : {sid.SidNo1, sid.SidNo2, sid.SidNo3, sid.SidNo4}) {
        if (v < 0 || v > 255) throw InvalidArgument("BuildUser: SID component is not a byte");
        out.push_back(static_cast<char>(v));
    }
}

// What encodeHead writes for the record filled from `v`. The address goes
// out as the bytes found: they are what their notation reads back to.
void appendHead(const View& v, std::string& out) {
    out.append(v.type);
    appendSid(out, v.sID);
    out.append(v.XY);
    appendText(out, v.name);
    out.append(v.avnum);
    out.append(v.param());
    switch (kindOf(v.type)) {
        case kUser:
            for (std::string_view t : {v.idNick, v.idLoc, v.idEmail, v.idversion}) appendText(out, t);
            out.append(v.address);
            out.append(v.endCode);
            break;
        case kGroup:
            codec::appendU16(out, static_cast<std::uint16_t>(v.grpsize));
            codec::appendU16(out, static_cast<std::uint16_t>(v.grptype));
            codec::appendU16(out, static_cast<std::uint16_t>(v.grpkids));
            break;
        default: break;
    }
}

// The position after a parameter block that the input holds whole (every
// entry's five header bytes and value, every reference within 16 bits, the
// end within the length limit), or 0 for any other block.
std::size_t wholeParamEnd(std::string_view in, std::size_t p, std::size_t lastPosition) {
    if (p == 0 || p >= in.size()) return 0;
    const auto at = [&](std::size_t q) { return static_cast<unsigned char>(in[q - 1]); };
    const auto n = static_cast<std::size_t>(codec::bigEndian16(in.data() + (p - 1)));
    std::size_t q = p + 2;
    for (std::size_t i = 0; i < n; ++i) {
        if (q + 4 > in.size() || at(q) != 0) return 0;
        q += 5 + static_cast<std::size_t>(codec::bigEndian16(in.data() + (q + 2)));
        if (q - 1 > in.size()) return 0;
    }
    return q <= lastPosition ? q : 0;
}

std::size_t readParam(const Cursor& c, std::size_t p, View& v) {
    if (const std::size_t next = wholeParamEnd(c.in(), p, c.lastPosition()); next != 0) {
        v.paramIsAsFound = true;
        v.paramAsFound = c.in().substr(p - 1, next - p);
        return next;
    }
    const ParamBlockSpan span = scanParamBlock(c.in(), p, c.lastPosition());
    v.paramIsAsFound = span.asFound;
    if (span.asFound) {
        v.paramAsFound = p > c.in().size() ? std::string_view() : c.in().substr(p - 1, span.next - p);
    } else {
        readParamBlock(c.in(), p, v.paramRebuilt, c.lastPosition());
    }
    return span.next;
}

std::size_t readUserPart(const Cursor& c, std::size_t p, View& v) {
    p = c.text(p, v.idNick);
    p = c.text(p, v.idLoc);
    p = c.text(p, v.idEmail);
    p = c.text(p, v.idversion);
    v.address = c.take(p, 4);
    v.endCode = c.take(p + 4, 3);
    return c.check(p + 7);
}

// Where the fields of a user entity lie (0-based offsets into its bytes).
struct UserPlaces {
    std::size_t nameLengthAt, nameLength, paramAt, paramEnd;
    std::size_t textAt[4], textLength[4];
    std::size_t addressAt;
};

[[gnu::always_inline]] inline std::size_t wholeUser(std::string_view in, std::size_t last, UserPlaces& at);

[[gnu::always_inline]] inline std::size_t wholeUserLength(std::string_view in, std::size_t last) {
    UserPlaces unused;
    return wholeUser(in, last, unused);
}

// The fields of the user at the front of `in`, as decodeFields reads them,
// when the input holds it whole; false for any other entity. Out of line, as
// readFields: the walk's places stay off the frame of each nesting level.
[[gnu::noinline]] bool viewWholeUser(std::string_view in, std::size_t last, View& v) {
    UserPlaces at;
    const std::size_t length = wholeUser(in, last, at);
    if (length == 0) return false;
    v.type = in.substr(0, 2);
    v.sID = codec::sidSet(in.substr(2, 4));
    v.XY = in.substr(6, at.nameLengthAt - 6);
    v.name = in.substr(at.nameLengthAt + 2, at.nameLength);
    v.avnum = in.substr(at.nameLengthAt + 2 + at.nameLength, 2);
    v.paramIsAsFound = true;
    v.paramAsFound = in.substr(at.paramAt, at.paramEnd - at.paramAt);
    v.idNick = in.substr(at.textAt[0] + 2, at.textLength[0]);
    v.idLoc = in.substr(at.textAt[1] + 2, at.textLength[1]);
    v.idEmail = in.substr(at.textAt[2] + 2, at.textLength[2]);
    v.idversion = in.substr(at.textAt[3] + 2, at.textLength[3]);
    v.address = in.substr(at.addressAt, 4);
    v.endCode = in.substr(at.addressAt + 4, 3);
    v.length = length;
    v.whole = in.substr(0, length);
    v.foundWhole = true;
    return true;
}

void noteEnd(records_detail::NestedEnds& ends, std::int32_t i, std::size_t end) {
    if (static_cast<std::size_t>(i) < ends.kKept) {
        ends.ends[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(end);
        ends.count = static_cast<std::uint8_t>(i + 1);
    }
}

// The nested entities at the front of `kids` that are whole users, up to
// `count` of them (`outerAt` is where `kids` lies in the outermost entity):
// how many, and the bytes they take; their ends are noted. The measuring is
// inlined here, so that one user's walk leads straight into the next one's;
// this stays out of line, off the nesting levels' frames.
struct WholeUsers {
    std::int32_t count;
    std::size_t length;
};
[[gnu::flatten, gnu::noinline]] WholeUsers takeWholeUsers(std::string_view kids, std::int32_t count,
                                                          std::size_t outerAt,
                                                          records_detail::NestedEnds& ends) {
    WholeUsers taken{0, 0};
    for (; taken.count < count; ++taken.count) {
        const std::size_t last = kLastPosition - std::min(outerAt + taken.length, kLastPosition);
        const std::size_t length = wholeUserLength(kids.substr(taken.length), last);
        if (length == 0) break;
        taken.length += length;
        noteEnd(ends, taken.count, taken.length);
    }
    return taken;
}

std::size_t readGroupPart(const Cursor& c, std::size_t p, std::size_t outerOffset, View& v,
                          std::string* rebuilt) {
    v.grpsize = c.u16(p);
    v.grptype = static_cast<std::int16_t>(static_cast<std::uint16_t>(c.u16(p + 2)));
    const std::int32_t kids = c.u16(p + 4);
    if (kids > 32767) throw Overflow("entity: nested count above 32,767");
    v.grpkids = static_cast<std::int16_t>(kids);
    if (rebuilt) appendHead(v, *rebuilt);

    const std::size_t kidsPos = c.check(p + 6);
    const std::size_t kidsAt = std::min(kidsPos - 1, c.in().size());
    const std::string_view rest = c.in().substr(kidsAt);
    const WholeUsers whole = takeWholeUsers(rest, kids, outerOffset + kidsAt, v.kidEnds);
    std::size_t taken = whole.length;
    // Whole users re-encode to their own bytes.
    if (rebuilt) rebuilt->append(rest.data(), taken);
    for (std::int32_t i = whole.count; i < kids; ++i) {
        taken += decodeLength(rest.substr(taken), outerOffset + kidsAt + taken, rebuilt);
        noteEnd(v.kidEnds, i, taken);
    }
    v.kids = rest.substr(0, taken);

    p = c.check(kidsPos + taken);
    if (!c.holds(p)) throw InvalidArgument("entity: group ends before its owner count byte");
    v.owner = c.take(p, 4 * static_cast<std::size_t>(c.byte(p)) + 1);
    if (rebuilt) rebuilt->append(v.owner);
    return c.check(p + v.owner.size());
}

// One entity, every field in wire order, into `v`; with `rebuilt`,
// re-encoded field by field on the way. Out of line: a nesting level's frame
// stays one of each function (a level inlined into the next doubles the
// stack that deep nesting takes).
[[gnu::noinline]] void readFields(std::string_view in, std::size_t outerOffset, std::string* rebuilt,
                                  View& v) {
    const Cursor c(in, outerOffset);
    v.type = c.take(1, 2);
    v.sID = codec::sidSet(c.take(3, 4));
    v.XY = c.take(7, 2 * static_cast<std::size_t>(c.byte(7)) + 2);
    std::size_t p = c.text(c.check(7 + v.XY.size()), v.name);
    v.avnum = c.take(p, 2);
    p = readParam(c, c.check(p + 2), v);

    switch (kindOf(v.type)) {
        case kUser: p = readUserPart(c, p, v); break;
        case kGroup: p = readGroupPart(c, p, outerOffset, v, rebuilt); break;
        default: break;
    }
    if (rebuilt && kindOf(v.type) != kGroup) appendHead(v, *rebuilt);
    v.length = std::min(p - 1, in.size());
    v.whole = in.substr(0, v.length);
    // Every field found all its bytes: a field cut by the end of the input
    // moves the position past it (the owner block, the last field, alone
    // excepted, and it re-encodes as taken), and parameter entries cut or
    // missing are marked in paramIsAsFound.
    v.foundWhole = p - 1 <= in.size() && v.paramIsAsFound;
}

// decodeFields recurses through readFields once a nesting level: one View a
// level, and no more on the stack, is what keeps deep nesting within it.
View decodeFields(std::string_view in, std::size_t outerOffset, std::string* rebuilt) {
    if (in.size() < 7) throw InvalidArgument("Getuser: an entity needs at least 7 bytes");
    View v;
    // A user the input holds whole is read in one pass over its lengths.
    const std::size_t last = kLastPosition - std::min(outerOffset, kLastPosition);
    if (rebuilt || !viewWholeUser(in, last, v)) readFields(in, outerOffset, rebuilt, v);
    return v;
}

// The user entity at the front of `in` when the input holds it whole (its
// parameter block included) and every position of it lies within `last`,
// which is when decodeFields reads it without failing and finds it whole:
// its length, and in `at` where its fields lie; 0 for every other entity.
//
// Each length's place is the previous one's plus that length, so the walk
// runs at the latency of one read and one add a length: offsets here are
// 0-based, `o` sums the lengths met so far and each place is `o` plus the
// fixed sizes before it, which are counted apart (off that chain) and read
// from as `b + fixed`, so that the read's address needs no add of its own.
std::size_t wholeUser(std::string_view in, std::size_t last, UserPlaces& at) {
    const std::size_t size = in.size();
    const char* const b = in.data();
    if (size < 7 || static_cast<unsigned char>(b[0]) != kUser) return 0;
    // The 16 bits at fixedAt + o, where fixedAt is b + fixed; checked first.
    const auto u16 = [](const char* fixedAt, std::size_t o) {
        return static_cast<std::size_t>(codec::bigEndian16(fixedAt + o));
    };

    // The name's length sits behind the position block.
    const std::size_t nameLengthAt = 8 + 2 * static_cast<std::size_t>(static_cast<unsigned char>(b[6]));
    if (nameLengthAt + 2 >= size) return 0;
    const std::size_t nameLength = u16(b + nameLengthAt, 0);
    std::size_t o = nameLength;
    std::size_t fixed = nameLengthAt + 4;  // the name's length, the avatar number
    const std::size_t paramAt = o + fixed;
    if (paramAt + 1 >= size) return 0;
    const std::size_t entries = u16(b + fixed, o);
    fixed += 2;
    for (std::size_t k = 0; k < entries; ++k, fixed += 5) {
        // A zero byte, the 16-bit reference, the value's length and bytes.
        if (o + fixed + 5 > size || b[o + fixed] != 0) return 0;
        o += u16(b + fixed + 3, o);
        if (o + fixed + 5 > size) return 0;
    }
    const std::size_t paramEnd = o + fixed;
    const char* const textsAt = b + fixed;
    for (std::size_t text = 0; text < 4; ++text, fixed += 2) {
        at.textAt[text] = o + fixed;
        if (at.textAt[text] + 2 >= size) return 0;
        at.textLength[text] = u16(textsAt + 2 * text, o);
        o += at.textLength[text];
    }
    const std::size_t addressAt = o + fixed;
    const std::size_t length = addressAt + 7;  // the address and the end code
    if (length > size || length + 1 > last) return 0;
    at.nameLengthAt = nameLengthAt;
    at.nameLength = nameLength;
    at.paramAt = paramAt;
    at.paramEnd = paramEnd;
    at.addressAt = addressAt;
    return length;
}

}  // namespace

std::size_t decodeLength(std::string_view in, std::size_t outerOffset, std::string* rebuilt) {
    const std::size_t last = kLastPosition - std::min(outerOffset, kLastPosition);
    if (const std::size_t length = wholeUserLength(in, last); length != 0) {
        if (rebuilt) rebuilt->append(in.substr(0, length));
        return length;
    }
    return decode(in, outerOffset, rebuilt).length;
}

namespace {

// How many of the first nested entities are whole users ending where
// `guessed` says, measured as the walk from the front would measure them;
// `at` is moved to the end of the last one. Each measurement starts from a
// guessed place instead of the previous one's end, so they run side by side.
std::int16_t confirmedUsers(std::string_view kids, std::int16_t count,
                            const records_detail::NestedEnds& guessed, std::size_t& at) {
    const std::size_t kept = std::min<std::size_t>(guessed.count, guessed.kKept);
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    const auto n = static_cast<std::int16_t>(std::min(kept, wanted));
    std::size_t from = 0;
    std::int16_t i = 0;
    for (; i < n; ++i) {
        const std::size_t end = guessed.ends[static_cast<std::size_t>(i)];
        if (end <= from || end > kids.size() ||
            wholeUserLength(kids.substr(from), kLastPosition) != end - from) {
            break;
        }
        from = end;
    }
    at = from;
    return i;
}

}  // namespace

View decodeFieldByField(std::string_view in, std::size_t outerOffset) {
    if (in.size() < 7) throw InvalidArgument("Getuser: an entity needs at least 7 bytes");
    View v;
    readFields(in, outerOffset, nullptr, v);
    return v;
}

void appendNested(std::string_view kids, std::int16_t count, const records_detail::NestedEnds& guessed,
                  std::string& out) {
    // Users found whole re-encode to their own bytes: a run of them goes out
    // in one append; any other entity is re-encoded in its place.
    std::size_t runFrom = 0, at = 0;
    for (std::int16_t i = confirmedUsers(kids, count, guessed, at); i < count; ++i) {
        const std::string_view rest = kids.substr(at);
        if (const std::size_t length = wholeUserLength(rest, kLastPosition); length != 0) {
            at += length;
            continue;
        }
        out.append(kids.substr(runFrom, at - runFrom));
        at += decode(rest, 0, &out).length;
        runFrom = at;
    }
    out.append(kids.substr(runFrom, at - runFrom));
}

// An entity that found all its bytes re-encodes, field by field, to exactly
// those bytes, so they are appended as they are; only one cut by the end of
// its input is decoded again and re-encoded field by field.
View decode(std::string_view in, std::size_t outerOffset, std::string* rebuilt) {
    if (!rebuilt) return decodeFields(in, outerOffset, nullptr);
    View v = decodeFields(in, outerOffset, nullptr);
    if (!v.foundWhole) return decodeFields(in, outerOffset, rebuilt);
    rebuilt->append(v.whole);
    return v;
}

// A reused record keeps the memory its fields hold (see field_copy.h).
void fill(const View& v, Entity& e) {
    codec::assignField(e.Fullstring, v.whole);
    fillAllButWhole(v, e);
}

void fillAllButWhole(const View& v, Entity& e) {
    codec::assignField(e.type, v.type);
    e.sID = v.sID;
    codec::assignField(e.XY, v.XY);
    codec::assignField(e.name, v.name);
    codec::assignField(e.avnum, v.avnum);
    codec::assignField(e.param, v.param());
    e.grpsize = v.grpsize;
    e.grptype = v.grptype;
    e.grpkids = v.grpkids;
    codec::assignField(e.grpkidstring, v.kids);
    codec::assignField(e.grpowner, v.owner);
    codec::assignField(e.idNick, v.idNick);
    codec::assignField(e.idLoc, v.idLoc);
    codec::assignField(e.idEmail, v.idEmail);
    codec::assignField(e.idversion, v.idversion);
    if (v.address.size() == 4) {
        codec::assignFourPlain(e.idIP, reinterpret_cast<const unsigned char*>(v.address.data()));
    } else {
        codec::assignField<16>(e.idIP, codec::SidText(v.address).view());
    }
    codec::assignField(e.endCode, v.endCode);
    e.nestedEnds = v.kidEnds;
}

// The record filled from the view decodeFields would give, written from the
// places the walk found: no view is built and read back.
std::size_t fillWholeUser(std::string_view in, Entity& e) {
    UserPlaces at;
    const std::size_t length = wholeUser(in, kLastPosition, at);
    if (length == 0) return 0;
    const char* const b = in.data();
    codec::assignField(e.Fullstring, in.substr(0, length));
    codec::assignField<16>(e.type, in.substr(0, 2));
    e.sID = codec::sidSet(in.substr(2, 4));
    codec::assignField(e.XY, in.substr(6, at.nameLengthAt - 6));
    codec::assignField(e.name, in.substr(at.nameLengthAt + 2, at.nameLength));
    codec::assignField<16>(e.avnum, in.substr(at.nameLengthAt + 2 + at.nameLength, 2));
    codec::assignField(e.param, in.substr(at.paramAt, at.paramEnd - at.paramAt));
    e.grpsize = 0;
    e.grptype = 0;
    e.grpkids = 0;
    e.grpkidstring.clear();
    e.grpowner.clear();
    codec::assignField(e.idNick, in.substr(at.textAt[0] + 2, at.textLength[0]));
    codec::assignField(e.idLoc, in.substr(at.textAt[1] + 2, at.textLength[1]));
    codec::assignField(e.idEmail, in.substr(at.textAt[2] + 2, at.textLength[2]));
    codec::assignField(e.idversion, in.substr(at.textAt[3] + 2, at.textLength[3]));
    codec::assignFourPlain(e.idIP, reinterpret_cast<const unsigned char*>(b + at.addressAt));
    codec::assignField<16>(e.endCode, in.substr(at.addressAt + 4, 3));
    // A user has no nested ends; ends are only ever noted with their count.
    if (e.nestedEnds.count != 0) e.nestedEnds = {};
    return length;
}

void encodeHead(const Entity& e, std::string& out) {
    out.append(e.type);
    appendSid(out, e.sID);
    out.append(e.XY);
    appendText(out, e.name);
    out.append(e.avnum);
    out.append(e.param);
    switch (kindOf(e.type)) {
        case kUser:
            for (const std::string* t : {&e.idNick, &e.idLoc, &e.idEmail, &e.idversion}) {
                appendText(out, *t);
            }
            // The address as the bytes its notation stands for; an empty one
            // (a truncated entity) stands for none.
            if (!e.idIP.empty()) codec::appendVpdata(out, e.idIP);
            out.append(e.endCode);
            break;
        case kGroup:
            if (e.grpsize < 0 || e.grpsize > 65535) {
                throw InvalidArgument("BuildUser: group size outside 0..65,535");
            }
            if (e.grpkids < 0) throw InvalidArgument("BuildUser: negative nested count");
            codec::appendU16(out, static_cast<std::uint16_t>(e.grpsize));
            codec::appendU16(out, static_cast<std::uint16_t>(e.grptype));
            codec::appendU16(out, static_cast<std::uint16_t>(e.grpkids));
            break;
        default: break;
    }
}

}  // namespace parleybot::records::wire
