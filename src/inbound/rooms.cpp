// Room listings (forms 3 and 1), arrivals and departures.
//
// A listing names the room the bot is now in, sets the three room SIDs (and,
// form 1, botRoomCount) and lists the occupants: roomChange, then one
// usrEnterance per occupant. Both forms carry the same fields in a different
// order, so each form only finds its fields (a Listing of views into the
// command) and one routine announces them:
// - the room number block is a length byte L and L bytes; L = 0 is a private
//   room, whose private name (a text) follows the zero byte;
// - the room address shown to the host is "P [PR:T]" for a private room
//   (also when P is empty) and "T [n]" for a public one, n being the block's
//   first number; form 1 gives the same address and private flag as form 3;
// - the occupant count is bytes 13-14 of the 14 property bytes; occupants
//   are decoded from the listing body's first byte on, the bytes the room
//   name was read from included;
// - the members are written before roomChange, so the host sees the new room
//   inside the event. A listing too short to hold its three SIDs changes
//   nothing and raises nothing (sidSet fails before the first write); one
//   that announces more occupants than it holds ends after the last one
//   present (Getuser fails on what is left, and the dispatcher reports it).
#include <string>

#include "codec/notation.h"
#include "codec/reader.h"
#include "codec/sid.h"
#include "inbound/handlers.h"
#include "records/entity_wire.h"

namespace parleybot::inbound {

namespace {

struct Listing {
    std::string_view corridorSid, innerSid, outerSid;
    std::string_view roomType;  // two raw bytes
    std::string_view address;   // T
    std::string_view number;    // the room number block R, length byte included
    bool isPrivate = false;
    std::string_view privateName;  // P
    std::string_view properties;   // 14 bytes
    std::string_view body;         // B
};

constexpr std::string_view kNamedAfterSecondText = "\x08\x81";

// The room number block at p and, for a private room, its name; returns the
// position after them.
std::size_t readRoomNumber(const Reader& r, std::size_t p, Listing& l) {
    l.number = r.bytes(p, 1 + static_cast<std::size_t>(r.byte(p)));
    l.isPrivate = r.byte(p) == 0;
    p += l.number.size();
    if (!l.isPrivate) return p;
    const auto name = r.text(p);
    l.privateName = name.text;
    return name.next;
}

Listing readForm3(const Reader& r) {
    Listing l;
    l.corridorSid = r.bytes(17, 4);
    l.roomType = r.bytes(21, 2);
    const auto address = r.text(23);
    l.address = address.text;
    const std::size_t s = readRoomNumber(r, address.next, l);
    l.innerSid = r.bytes(s, 4);
    l.outerSid = r.bytes(s + 4, 4);
    l.properties = r.bytes(s + 8, 14);
    l.body = r.from(s + 22);
    return l;
}

Listing readForm1(const Reader& r) {
    Listing l;
    const auto address = r.text(17);
    l.address = address.text;
    std::size_t p = address.next;
    const bool hasPositions = r.byte(p) != 0;
    p += r.bytes(p, 1).size();
    if (hasPositions) p += r.bytes(p, 1 + 2 * static_cast<std::size_t>(r.byte(p))).size();
    p = readRoomNumber(r, p, l);
    l.corridorSid = r.bytes(p, 4);
    l.roomType = r.bytes(p + 4, 2);
    l.innerSid = r.bytes(p + 6, 4);
    l.outerSid = r.bytes(p + 10, 4);
    l.properties = r.bytes(p + 14, 14);
    l.body = r.from(p + 28);
    return l;
}

std::string_view roomNameOf(const Listing& l) {
    const Reader body(l.body);
    if (l.roomType == kNamedAfterSecondText) return body.text(body.text(8).next).text;
    return body.text(4).text;
}

std::string roomAddressOf(const Listing& l) {
    if (l.isPrivate) {
        std::string url(l.privateName);
        return url.append(" [PR:").append(l.address).append("]");
    }
    const int number = l.number.size() > 1 ? static_cast<unsigned char>(l.number[1]) : 0;
    std::string url(l.address);
    return url.append(" [").append(std::to_string(number)).append("]");
}

// With `instance` set (form 1), botRoomCount takes it.
void announce(Session& s, const Io& io, const Listing& l, const std::int32_t* instance) {
    const sidNo corridor = codec::sidSet(l.corridorSid);
    const sidNo inner = codec::sidSet(l.innerSid);
    const sidNo outer = codec::sidSet(l.outerSid);
    if (instance) s.chat.botRoomCount = asInteger(*instance);
    s.chat.RoomSidcorridor = corridor;
    s.chat.RoomSidin = inner;
    s.chat.RoomSidout = outer;

    (void)io.raise(events::roomChange{codec::sidText(corridor), codec::sidText(outer), codec::sidText(inner),
                       roomNameOf(l), roomAddressOf(l), l.isPrivate, l.privateName,
                       asInteger(codec::base10(l.roomType)), codec::AsctoHex(l.number, &io.host),
                       codec::AsctoHex(l.properties, &io.host)});

    const std::string_view count = l.properties.size() > 12 ? l.properties.substr(12) : "";
    std::string_view occupants = l.body;
    // One record for every occupant: each is filled whole before it is raised.
    // When nobody hears usrEnterance nobody reads it (and no host code runs
    // that could change that before the next occupant), so the occupant is
    // only measured, failing where its decoding would.
    Entity occupant;
    for (std::int32_t i = codec::base10(count); i > 0; --i) {
        if (io.gate.hears(DispatchId::usrEnterance)) {
            records::takeEntity(occupants, occupant);
        } else {
            records::skipEntity(occupants);
        }
        if (!io.raise(events::usrEnterance{occupant})) return;
    }
}

}  // namespace

void roomListingForm3(Session& s, const Io& io, Text command) {
    announce(s, io, readForm3(Reader(command)), nullptr);
}

void roomListingForm1(Session& s, const Io& io, Text command) {
    const Reader r(command);
    const std::int32_t instance = r.u16(9);
    announce(s, io, readForm1(r), &instance);
}

void arrival(Session&, const Io& io, Text command) {
    std::string_view entity = Reader(command).from(17);
    (void)io.raise(events::usrEnterance{records::takeEntity(entity)});
}

void departure(Session&, const Io& io, Text command) {
    const Reader r(command);
    (void)io.raise(events::roomExiting{r.sidText(11), r.text(17).text});
}

}  // namespace parleybot::inbound
