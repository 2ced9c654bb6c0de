// Getquery (one search entry to a LocatedUser) and grpReturnParam.
//
// A search entry: SID (4), type (2; t is its first byte), one byte not read,
// name (16-bit length + bytes), position block (count c, 2c bytes), parameter
// block; for t = 1 one byte not read, nickname, location and e-mail texts and
// 4 address bytes; for t > 1 size (2), 2 bytes not read, nested count k (2),
// parent SID (4), 4 bytes not read and k nested entries in this same layout;
// for t = 8 one more byte at the end. Reading rules as for entities, with
// positions that never overflow. Failures: a non-empty entry that ends
// before its position count byte (InvalidArgument), a nested count above
// 32,767 (Overflow), a reference number above 65,535 (InvalidArgument). The
// size carries the two's complement of its 16 bits.
#include "records/query.h"

#include <algorithm>

#include "codec/notation.h"
#include "codec/sid.h"
#include "inbound/reader.h"
#include "parleybot/errors.h"
#include "records/param_block.h"

namespace parleybot::records {

namespace {

// Decimal byte notation without the leading space ("1 0"), as SID texts are.
std::string notation(std::string_view bytes) {
    std::string text = codec::AsctoHex(bytes);
    return text.empty() ? text : text.substr(1);
}

std::size_t readText(const inbound::Reader& r, std::size_t p, std::string& out) {
    auto field = r.text(p);
    out = field.text;
    return p + 2 + field.text.size();
}

std::size_t readUserPart(const inbound::Reader& r, std::size_t p, LocatedUser& u) {
    p = readText(r, p + 1, u.idNick);
    p = readText(r, p, u.idLoc);
    p = readText(r, p, u.idEmail);
    u.idIP = notation(r.bytes(p, 4));
    return p + 4;
}

std::size_t entryLength(std::string_view in, LocatedUser* into);

std::size_t readGroupPart(const inbound::Reader& r, std::size_t p, LocatedUser& u, bool keep) {
    u.groupSize = inbound::asInteger(r.u16(p));
    const auto kids = r.u16(p + 4);
    if (kids > 32767) throw Overflow("Getquery: nested count above 32,767");
    u.groupKids = static_cast<std::int16_t>(kids);
    u.groupParentsID = notation(r.bytes(p + 6, 4));
    p += 14;
    std::string_view rest = r.from(p);
    std::size_t taken = 0;
    for (std::int32_t i = 0; i < kids; ++i) {
        taken += entryLength(rest.substr(taken), nullptr);
    }
    if (keep) u.groupKidstring = rest.substr(0, taken);
    return p + taken;
}

// Decodes the entry at the front of `in` into `into` (when given) and
// returns its length.
std::size_t entryLength(std::string_view in, LocatedUser* into) {
    if (in.empty()) return 0;
    LocatedUser u;
    const inbound::Reader r(in);
    u.sID = notation(r.bytes(1, 4));
    u.type = notation(r.bytes(5, 2));
    std::size_t p = 10;
    u.name = r.bytes(p, static_cast<std::size_t>(r.u16(8)));
    p += u.name.size();
    if (p > in.size()) throw InvalidArgument("Getquery: entry ends before its position count");
    std::string_view xy = r.bytes(p, 2 * static_cast<std::size_t>(r.byte(p)) + 1);
    u.XY = notation(xy);
    p = readParamBlock(in, p + xy.size(), u.Params);

    const unsigned char t = r.byte(5);
    if (t == 1) p = readUserPart(r, p, u);
    if (t > 1) p = readGroupPart(r, p, u, into != nullptr);
    if (t == 8) p += 1;
    const std::size_t length = std::min(p - 1, in.size());
    if (into) {
        u.Fullstring = in.substr(0, length);
        *into = std::move(u);
    }
    return length;
}

}  // namespace

LocatedUser Getquery(std::string& vpstuff) {
    LocatedUser u;
    vpstuff.erase(0, entryLength(vpstuff, &u));
    return u;
}

std::optional<std::string> grpReturnParam(std::string_view Params, std::int16_t Paramnum) {
    const inbound::Reader r(Params);
    const auto n = r.u16(1);
    std::size_t p = 3;
    for (std::int32_t i = 0; i < n; ++i) {
        const auto ref = r.u24(p);
        std::string_view value = r.bytes(p + 5, static_cast<std::size_t>(r.u16(p + 3)));
        if (ref == Paramnum) return std::string(value);
        p += 5 + value.size();
    }
    return std::nullopt;
}

}  // namespace parleybot::records
