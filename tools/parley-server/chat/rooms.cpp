// Rooms: a client's room move (rmgotoURL) and the room listing it gets back.
//
// The move is an in-room command with sub-code 0 (the client's own move,
// carrying the instance number it will count from next) or 1 (a move naming
// an actor; the instance is then the command's counter plus one, the value
// the client's counter has after sending it). Its body:
//   [u16 next counter, sub-code 0 only] [lp16 address] [entry] [room] 0 0
// with the entry 0 (not entering) or 1 and a position block, and the room
// 1 and a number (public) or 0 and [lp16 web address] (private; the address
// field then holds the private room's name). A client moves only itself: a
// move naming another occupant is ignored.
//
// The answer is a form-1 listing (subkind 1) of everyone present, the mover
// included, with the room instance number the mover's counter now holds;
// the others get its arrival (subkind 4), the room it left its departure.
//
// The listing's body B begins with the first occupant's entity, and the
// control reads the room's name from B's first bytes all the same: for room
// type 8 129 the text after the one at B's byte 8, for every other type the
// text at B's byte 4. Both must read empty, however long the server has run:
// - byte 4's length is the middle of the first occupant's SID, zero for every
//   SID an occupant gets (sid_pool.h);
// - byte 8's length is that occupant's first position value and the next
//   text's length its second, so in a type 8 129 room the first occupant is
//   listed at 0 0 (its arrival and moves carry its real position).
#include <optional>

#include "chat/handlers.h"

namespace parley::server::chat {

namespace {

// The room type whose name the control reads after the text at B's byte 8.
constexpr std::uint16_t kNamedAfterSecondText = 0x0881;

struct Move {
    RoomKey key;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> position;
};

// The room field and the trailing 0 0, from the cursor on.
bool readRoomField(Cursor& in, std::string_view address, RoomKey& key) {
    std::uint8_t kind = in.u8();
    if (kind == 1) {
        std::uint8_t number = in.u8();
        key = {std::string(address), number == 0 ? std::uint8_t{1} : number, {}};
    } else if (kind == 0) {
        key = {std::string(address), 0, std::string(in.lp16())};
    } else {
        return false;
    }
    return in.ok() && in.left() == 2;
}

std::optional<Move> parseMove(std::string_view body) {
    Cursor in(body);
    std::string_view address = in.lp16();
    if (!in.ok()) return std::nullopt;
    Move m;
    std::size_t afterAddress = in.pos();
    std::uint8_t entry = in.u8();
    if (entry == 1) {
        std::uint8_t count = in.u8();
        std::uint16_t x = count >= 1 ? in.u16() : 0;
        std::uint16_t y = count >= 2 ? in.u16() : 0;
        for (int i = 2; i < count; ++i) in.u16();
        m.position = {{x, y}};
    }
    if (readRoomField(in, address, m.key)) return m;
    // A custom entry field of another shape: the room field is then known
    // only for a public room, as the last four bytes 1 n 0 0.
    std::string_view rest = body.substr(afterAddress);
    if (rest.size() >= 4 && rest[rest.size() - 4] == 1 && rest[rest.size() - 2] == 0 &&
        rest[rest.size() - 1] == 0) {
        m.position.reset();
        m.key = {std::string(address), static_cast<std::uint8_t>(rest[rest.size() - 3]), {}};
        return m;
    }
    return std::nullopt;
}

}  // namespace

std::string roomListing(World& w, const Room& r, const Client& to) {
    std::vector<Client*> present = w.occupants(r);
    bool isPrivate = r.key.number == 0;
    std::string p = inRoomEvent(to.roomCount, to.sid, 1, {});
    p += lp16(isPrivate ? r.key.privateUrl : r.key.address);
    p += u8(0);  // flag: no position block
    p += isPrivate ? u8(0) + lp16(r.key.address) : u8(1) + u8(r.key.number);
    p += r.corridor.bytes() + u16(r.type) + r.in.bytes() + r.out.bytes();
    p += std::string(12, '\0') + u16(static_cast<std::uint32_t>(present.size()));
    std::size_t entities = 0;
    for (const Client* c : present) entities += userEntitySize(*c);
    p.reserve(p.size() + entities);
    for (const Client* c : present) {
        const bool atOrigin = c == present.front() && r.type == kNamedAfterSecondText;
        appendUserEntity(p, *c, atOrigin ? 0 : c->x, atOrigin ? 0 : c->y);
    }
    return p;
}

void onGotoRoom(World& w, Client& from, const Command& cmd) {
    std::string_view body = cmd.body;
    std::uint16_t instance;
    if (cmd.subCode == 0) {
        Cursor in(body);
        instance = in.u16();
        if (!in.ok()) return;
        body = body.substr(2);
    } else {
        Client* actor = w.bySid(cmd.actor);
        if (actor && actor != &from) return;
        instance = static_cast<std::uint16_t>(cmd.roomCounter + 1);
    }
    auto move = parseMove(body);
    if (!move || move->key.address.empty()) return;
    if (move->position) {
        from.x = move->position->first;
        from.y = move->position->second;
    }
    w.enterRoom(from, move->key, instance);
}

}  // namespace parley::server::chat
