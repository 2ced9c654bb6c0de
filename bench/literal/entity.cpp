/*
 * Reads entities from the front of a byte list and writes them back as bytes. getuser removes what
 * it has read from the caller's list, so repeated calls walk through it. First type byte 1 selects
 * the user fields and 2 the group fields; groups make both functions recurse into their members.
 */
#include <stdexcept>

#include "literal/literal.h"

namespace literal {

namespace {
Bytes textAt(const Bytes& s, std::size_t& p) {
    const int n = base10(mid(s, p, 2));
    Bytes text = mid(s, p + 2, static_cast<std::size_t>(n));
    // Advances by the bytes really read, which may be fewer than the length prefix says.
    p += 2 + text.size();
    return text;
}
}  // namespace

Entity getuser(Bytes& usrList) {
    if (usrList.size() < 7) throw std::invalid_argument("entity shorter than 7 bytes");
    Entity e;
    e.type = mid(usrList, 1, 2);
    e.sid = mid(usrList, 3, 4);
    const int c = static_cast<unsigned char>(usrList[6]);
    // The block is the count byte, c 16-bit values and one closing byte: c = 2 gives 6 bytes.
    e.xy = mid(usrList, 7, static_cast<std::size_t>(2 * c + 2));
    std::size_t p = 7 + e.xy.size();
    e.name = textAt(usrList, p);
    e.avnum = mid(usrList, p, 2);
    e.param = mid(usrList, p + 2, 2);
    const int n = base10(e.param);
    p += 4;
    for (int i = 0; i < n; ++i) {
        const int r = base10(mid(usrList, p, 3));
        const int v = base10(mid(usrList, p + 3, 2));
        const Bytes value = mid(usrList, p + 5, static_cast<std::size_t>(v));
        // Writes the entry again with the length really read: reference 5 with a one-byte value
        // starts 0 0 5 0 1.
        e.param += vpdata(std::string("0").append(base256(r)) + base256(static_cast<int>(value.size()))) + value;
        p += 5 + value.size();
    }
    if (e.type[0] == 2) {
        e.grpsize = base10(mid(usrList, p, 2));
        e.grptype = base10(mid(usrList, p + 2, 2));
        e.grpkids = base10(mid(usrList, p + 4, 2));
        Bytes rest = p + 6 <= usrList.size() ? usrList.substr(p + 5) : Bytes();
        // Each call cuts one member off rest; the joined fullstrings then tell how far p must
        // move.
        for (int i = 0; i < e.grpkids; ++i) e.grpkidstring += getuser(rest).fullstring;
        p += 6 + e.grpkidstring.size();
        if (p > usrList.size()) throw std::invalid_argument("group ends before its owners");
        const int m = static_cast<unsigned char>(usrList[p - 1]);
        // One count byte and m four-byte ids: m = 2 gives 9 bytes.
        e.grpowner = mid(usrList, p, static_cast<std::size_t>(4 * m + 1));
        p += e.grpowner.size();
    }
    if (e.type[0] == 1) {
        e.idNick = textAt(usrList, p);
        e.idLoc = textAt(usrList, p);
        e.idEmail = textAt(usrList, p);
        e.idversion = textAt(usrList, p);
        e.idIP = asctoHex(mid(usrList, p, 4)).substr(1);
        e.endCode = mid(usrList, p + 4, 3);
        p += 7;
    }
    // Here p is the 1-based position just after the entity, so p - 1 is its length.
    e.fullstring = mid(usrList, 1, p - 1);
    usrList = p <= usrList.size() ? usrList.substr(p - 1) : Bytes();
    return e;
}

Bytes buildUser(const Entity& e) {
    Bytes out = e.type;
    out += vpdata(sidText(e.sid));
    out += e.xy;
    out += lp16(e.name);
    out += e.avnum + e.param;
    if (e.type[0] == 1) {
        out += lp16(e.idNick) + lp16(e.idLoc) + lp16(e.idEmail) + lp16(e.idversion);
        out += vpdata(e.idIP) + e.endCode;
    }
    if (e.type[0] == 2) {
        out += vpdata((base256(e.grpsize) + base256(e.grptype) + base256(e.grpkids)).substr(1));
        Bytes kids = e.grpkidstring;
        for (int rebuilt = 0; rebuilt < e.grpkids;) {
            const Entity kid = getuser(kids);
            out += buildUser(kid);
            rebuilt += 1 + kid.grpkids;
        }
        out += e.grpowner;
    }
    return out;
}

}  // namespace literal
