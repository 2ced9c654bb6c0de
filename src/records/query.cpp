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
//
// Nested entries only lend their bytes to groupKidstring, so they are walked
// with an explicit stack of open groups rather than by recursion: input from
// a host may nest deeper than the call stack reaches.
#include "records/query.h"

#include <algorithm>
#include <vector>

#include "codec/notation.h"
#include "codec/reader.h"
#include "parleybot/errors.h"
#include "records/param_block.h"

namespace parleybot::records {

namespace {

std::size_t readText(const codec::Reader& r, std::size_t p, std::string& out) {
    out = r.text(p).text;
    return p + 2 + out.size();
}

// What an entry's own fields leave to do: the nested entries from `next` on
// and, for t = 8, the one byte after them.
struct Head {
    std::size_t next = 1;  // 1-based, may lie past the input
    std::int32_t kids = 0;
    bool typeEight = false;
};

std::size_t readUserPart(const codec::Reader& r, std::size_t p, LocatedUser& u) {
    p = readText(r, p + 1, u.idNick);
    p = readText(r, p, u.idLoc);
    p = readText(r, p, u.idEmail);
    u.idIP = codec::plainNotation(r.bytes(p, 4));
    return p + 4;
}

std::size_t readGroupPart(const codec::Reader& r, std::size_t p, LocatedUser& u, Head& h) {
    u.groupSize = codec::asInteger(r.u16(p));
    h.kids = r.u16(p + 4);
    if (h.kids > 32767) throw Overflow("Getquery: nested count above 32,767");
    u.groupKids = static_cast<std::int16_t>(h.kids);
    u.groupParentsID = codec::plainNotation(r.bytes(p + 6, 4));
    return p + 14;
}

// The fields of the (non-empty) entry at the front of `in`, up to its nested
// entries.
Head readHead(std::string_view in, LocatedUser& u) {
    const codec::Reader r(in);
    u.sID = codec::plainNotation(r.bytes(1, 4));
    u.type = codec::plainNotation(r.bytes(5, 2));
    u.name = r.bytes(10, static_cast<std::size_t>(r.u16(8)));
    std::size_t p = 10 + u.name.size();
    if (p > in.size()) throw InvalidArgument("Getquery: entry ends before its position count");
    const std::string_view xy = r.bytes(p, 2 * static_cast<std::size_t>(r.byte(p)) + 1);
    u.XY = codec::plainNotation(xy);
    p = readParamBlock(in, p + xy.size(), u.Params);

    Head h;
    const unsigned char t = r.byte(5);
    if (t == 1) p = readUserPart(r, p, u);
    if (t > 1) p = readGroupPart(r, p, u, h);
    h.typeEight = t == 8;
    h.next = p;
    return h;
}

// The bytes taken by `count` entries from the front of `rest`, each with its
// own nested entries. An entry that finds no bytes left takes none, and so
// does the byte a type-8 entry ends with: once `rest` is used up, nothing
// that is still open can take more, so the walk ends there rather than
// counting out up to 32,767 missing entries at every open level.
std::size_t nestedLength(std::string_view rest, std::int32_t count) {
    struct Open {
        std::int32_t kidsLeft;
        bool typeEight;
    };
    std::vector<Open> open{{count, false}};
    std::size_t at = 0;
    LocatedUser scratch;
    while (!open.empty()) {
        if (at == rest.size()) return at;
        Open& group = open.back();
        if (group.kidsLeft == 0) {
            if (group.typeEight) at = std::min(at + 1, rest.size());
            open.pop_back();
            continue;
        }
        --group.kidsLeft;
        scratch = LocatedUser{};
        const Head h = readHead(rest.substr(at), scratch);
        at = std::min(at + h.next - 1, rest.size());
        if (h.kids > 0 || h.typeEight) open.push_back({h.kids, h.typeEight});
    }
    return at;
}

}  // namespace

LocatedUser Getquery(std::string& vpstuff) {
    LocatedUser u;
    if (vpstuff.empty()) return u;
    const std::string_view in(vpstuff);
    const Head h = readHead(in, u);
    std::size_t p = h.next;
    if (h.kids > 0) {
        const std::string_view rest = codec::Reader(in).from(p);
        const std::size_t taken = nestedLength(rest, h.kids);
        u.groupKidstring = rest.substr(0, taken);
        p += taken;
    }
    if (h.typeEight) p += 1;
    const std::size_t length = std::min(p - 1, in.size());
    u.Fullstring = in.substr(0, length);
    vpstuff.erase(0, length);
    return u;
}

std::optional<std::string> grpReturnParam(std::string_view Params, std::int16_t Paramnum) {
    const codec::Reader r(Params);
    const auto n = r.u16(1);
    std::size_t p = 3;
    for (std::int32_t i = 0; i < n; ++i) {
        // Past the end every entry left reads reference 0 and an empty value.
        if (p > Params.size()) return Paramnum == 0 ? std::optional<std::string>("") : std::nullopt;
        const auto ref = r.u24(p);
        const std::string_view value = r.bytes(p + 5, static_cast<std::size_t>(r.u16(p + 3)));
        if (ref == Paramnum) return std::string(value);
        p += 5 + value.size();
    }
    return std::nullopt;
}

}  // namespace parleybot::records
