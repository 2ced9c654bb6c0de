// What occupants do in a room instance, relayed to everyone in it: talk
// (sub-code 17), movement (6), identity changes (23), avatar data (22, told
// to the others as subkind 21) and avatar requests (21, answered to the
// asker alone). Each event names its subject by SID in bytes 11-14; the
// server puts the sender's own SID there, never one the sender claims, so
// nobody can speak or change an identity in another's name. A movement may
// name an actor that is no client (a group, an object), but not another
// occupant.
#include "chat/handlers.h"

namespace parley::server::chat {

namespace {

// The gesture block of a client's talk: 0 (none), 0 1 [lp16 gesture], or
// the client's own custom bytes.
std::string gestureOf(std::string_view block) {
    if (block.size() == 1 && block[0] == 0) return {};
    Cursor in(block);
    if (in.u8() == 0 && in.u8() == 1) {
        std::string_view g = in.lp16();
        if (in.ok() && in.left() == 0) return std::string(g);
    }
    return std::string(block);
}

}  // namespace

std::string talkBody(const Sid& to, std::string_view text, std::string_view gesture) {
    // [addressee] 0 5 [lp16 text] 0 0 [lp16 gesture]. The control reads a
    // 24-bit gesture length over the two length bytes and the gesture's first
    // byte, then takes the gesture from that byte on; with the gesture last in
    // the frame, that is exactly the gesture (any length from 1 byte on reads
    // as 256 or more, more than the frame holds).
    return to.bytes() + bytes({0, 5}) + lp16(text) + bytes({0, 0}) + lp16(gesture);
}

void say(World& w, const Room& r, const Client& speaker, std::string_view text,
         std::string_view gesture) {
    w.sendRoomEvent(r, speaker.sid, 17, talkBody(r.corridor, text, gesture));
    w.tell(&WorldWatcher::talked, r, speaker, text);
}

void onTalk(World& w, Client& from, const Command& cmd) {
    Room* r = w.roomOf(from);
    if (!r) return;
    Cursor in(cmd.body);
    Sid to = in.sid();
    in.take(2);  // 0 5
    std::string text(in.lp16());
    in.take(4);  // 0 0 and the space count
    if (!in.ok()) return;
    std::string gesture = gestureOf(in.rest());
    w.sendRoomEvent(*r, from.sid, 17, talkBody(to, text, gesture));
    w.tell(&WorldWatcher::talked, *r, from, std::string_view(text));
    if (w.options().crowd) crowdHears(w, *r, from, text);
}

void onMove(World& w, Client& from, const Command& cmd) {
    Room* r = w.roomOf(from);
    if (!r) return;
    Client* actor = w.bySid(cmd.actor);
    if (actor && actor != &from) return;
    Sid about = actor ? from.sid : cmd.actor;
    Cursor in(cmd.body);
    in.sid();  // destination
    std::uint8_t count = in.u8();
    if (!in.ok()) return;
    const bool ownPosition = about == from.sid && count == 2;
    if (ownPosition) {
        from.x = in.u16();
        from.y = in.u16();
    }
    w.sendRoomEvent(*r, about, 6, cmd.body);
    if (ownPosition) w.tell(&WorldWatcher::moved, *r, from);
}

void onIdentity(World& w, Client& from, const Command& cmd) {
    Cursor in(cmd.body);
    std::string name(in.lp16()), location(in.lp16()), email(in.lp16());
    if (!in.ok()) return;
    from.idName = std::move(name);
    from.idLocation = std::move(location);
    from.idEmail = std::move(email);
    if (Room* r = w.roomOf(from)) {
        w.sendRoomEvent(*r, from.sid, 23,
                        lp16(from.idName) + lp16(from.idLocation) + lp16(from.idEmail));
    }
}

namespace {

std::string avatarBody(const Client& c) {
    return u16(c.avatarNumber) + bytes({0, 0}) + lp16(c.avatar);
}

}  // namespace

void onAvatarRequest(World& w, Client& from, const Command& cmd) {
    Client* target = w.bySid(cmd.actor);
    // A picture longer than its 16-bit length field would arrive cut short:
    // better none than a corrupted one.
    if (!target || target->avatar.size() > 0xFFFF) return;
    w.sendRoomEventTo(from, target->sid, 21, avatarBody(*target));
}

void onAvatarLoad(World& w, Client& from, const Command& cmd) {
    Cursor in(cmd.body);
    in.take(3);  // 1 1 0
    std::uint32_t length = in.u24();
    std::string_view picture = in.take(length);
    if (!in.ok()) return;
    from.avatar = std::string(picture);
    Room* r = w.roomOf(from);
    if (r && from.avatar.size() <= 0xFFFF) w.sendRoomEvent(*r, from.sid, 21, avatarBody(from), &from);
}

}  // namespace parley::server::chat
