/*
 * Turns clients' group, hook, ejection, conference and buddy list commands into the frames other
 * clients see, and keeps the records behind them. The handlers read a command's body with a
 * Cursor, update the SocialState that state() gets from the world, and send the result. Two
 * indexes must change in step with their data: groupsByStarter with groups, and watchers with each
 * client's buddies. Login and logout announce a status through watchers, and logout also removes
 * what the client left in both indexes.
 */
#include "chat/social.h"

#include <algorithm>
#include <optional>

#include "names.h"

namespace parley::server::chat {
namespace {

// The group type a hook start announces: the kind the hook command names
// after its size (0 7 2 2).
constexpr std::uint8_t kHookGroupType = 7;
// The spawn body after the name, in a hook: 0 0 0 0 [u16 size] 0 7 2 2
// [SID room] 0 1 1 [SID target].
constexpr std::size_t kHookTailLength = 4 + 2 + 4 + 4 + 3 + 4;

SocialState& state(World& w) { return w.extension<SocialState>(); }

bool sameRoom(const Client& a, const Client& b) { return a.room && b.room && *a.room == *b.room; }

// Registers a group, dropping the starter's oldest beyond the cap.
GroupRecord& addGroup(World& w, GroupRecord g) {
    SocialState& s = state(w);
    std::vector<Sid>& own = s.groupsByStarter[g.starter];
    // A starter's 33rd group pushes out its first: the list is oldest first, and the record is
    // erased before the SID that names it leaves the list.
    if (own.size() >= kMaxGroupsPerStarter) {
        s.groups.erase(own.front());
        own.erase(own.begin());
    }
    g.serial = s.nextSerial++;
    Sid sid = g.sid;
    own.push_back(sid);
    return s.groups[sid] = std::move(g);
}

void endGroupsOf(World& w, ClientId starter) {
    SocialState& s = state(w);
    auto own = s.groupsByStarter.find(starter);
    if (own == s.groupsByStarter.end()) return;
    for (const Sid& sid : own->second) s.groups.erase(sid);
    s.groupsByStarter.erase(own);
}

// --- the watcher index ----------------------------------------------------------

void watch(World& w, ClientId watcher, const std::vector<std::string>& names) {
    auto& index = state(w).watchers;
    for (const std::string& name : names) {
        std::vector<ClientId>& ids = index[name];
        // Each id list stays sorted and without repeats, so a client gets one status per change
        // for a name it watches.
        auto at = std::lower_bound(ids.begin(), ids.end(), watcher);
        if (at == ids.end() || *at != watcher) ids.insert(at, watcher);
    }
}

void unwatch(World& w, ClientId watcher, const std::vector<std::string>& names) {
    auto& index = state(w).watchers;
    for (const std::string& name : names) {
        auto it = index.find(name);
        if (it == index.end()) continue;
        std::erase(it->second, watcher);
        // A name with no watchers left loses its entry, so the index does not keep every name that
        // was ever watched.
        if (it->second.empty()) index.erase(it);
    }
}

// --- spawn --------------------------------------------------------------------

struct Spawn {
    std::uint8_t kind = 1;
    std::string name;
    std::vector<std::pair<std::uint32_t, std::string>> params;
    std::uint16_t amount = 0;
    std::vector<Sid> guests;
};

// kind [lp16 name] 0 1 0 0 [lp16 picture] [parameter block] [u16 amount]
// [behaviour, 4 bytes] [SID target] 0 2 [guests: count, SIDs] [position] 0.
// Only the head is required; a parameter block or guest list that does not
// parse is left out rather than guessed at.
std::optional<Spawn> parseSpawn(std::string_view body) {
    Cursor in(body);
    Spawn s;
    s.kind = in.u8();
    s.name = std::string(in.lp16());
    in.take(4);
    in.lp16();  // the picture: not kept
    if (!in.ok()) return std::nullopt;

    // From here on a failed read still returns the spawn. Parameters and amount are taken
    // together: if the block runs short, both keep their defaults and the guests are not looked
    // for, since their place depends on where the block ends.
    Cursor params = in;
    std::uint16_t count = params.u16();
    std::vector<std::pair<std::uint32_t, std::string>> parsed;
    for (std::uint16_t i = 0; i < count && params.ok(); ++i) {
        std::uint32_t ref = params.u24();
        std::string_view value = params.lp16();
        parsed.emplace_back(ref, std::string(value));
    }
    std::uint16_t amount = params.u16();
    if (!params.ok()) return s;
    s.params = std::move(parsed);
    s.amount = amount;

    Cursor tail = params;
    tail.take(4);  // behaviour
    tail.sid();    // target: the room
    tail.take(2);  // 0 2
    std::uint8_t guests = tail.u8();
    std::vector<Sid> named;
    for (std::uint8_t i = 0; i < guests && tail.ok(); ++i) named.push_back(tail.sid());
    // A guest list cut short is dropped whole, so a spawn never gets only the first part of it.
    if (tail.ok()) s.guests = std::move(named);
    return s;
}

void startGroup(World& w, Client& from, Room& room, const Spawn& spawn) {
    GroupStart g;
    g.kind = spawn.kind == 0 ? 1 : spawn.kind;  // 0 would read as a hook
    g.name = spawn.name;
    g.params = spawn.params;
    g.size = spawn.amount;
    g.type = g.kind;
    g.group = w.newSid(World::SidSpace::other);
    g.members.push_back(from.sid);
    for (const Sid& guest : spawn.guests) {
        Client* c = w.bySid(guest);
        // The start frame carries the member count in one byte. The starter is already in the
        // list, so at most 254 guests fit.
        if (g.members.size() == 255) break;
        if (c && sameRoom(*c, from) &&
            std::find(g.members.begin(), g.members.end(), guest) == g.members.end()) {
            g.members.push_back(guest);
        }
    }
    addGroup(w, {g.group, from.id, room.key, g.name, g.members});
    w.sendRoomEvent(room, from.sid, 10, groupStartBody(g));
}

// --- hook -----------------------------------------------------------------------

bool looksLikeHook(std::string_view body) {
    Cursor in(body);
    in.u8();
    in.lp16();
    // After the name a hook has exactly 4 + 2 + 4 + 4 + 3 + 4 = 21 bytes and begins with four
    // zeros, where a spawn has 0 1 0 0.
    if (!in.ok() || in.left() != kHookTailLength) return false;
    return in.take(4) == std::string_view("\0\0\0\0", 4);
}

void hook(World& w, Client& from, std::string_view body) {
    Cursor in(body);
    in.u8();
    std::string name(in.lp16());
    in.take(4);
    std::uint16_t size = in.u16();
    in.take(4);
    in.sid();  // the room
    in.take(3);
    Sid targetSid = in.sid();
    Client* target = w.bySid(targetSid);
    // The reads above are checked here, before anything is created, so a rejected hook uses up no
    // SID and leaves no record.
    if (!in.ok() || !target || target == &from || target->simulated ||
        target->stage != LoginStage::ready || !sameRoom(*target, from)) {
        return;
    }
    GroupStart g;
    g.kind = 0;
    g.name = name;
    g.size = size == 0 ? 2 : size;
    g.type = kHookGroupType;
    g.group = w.newSid(World::SidSpace::other);
    g.members = {targetSid};  // so the frame ends with the target's SID
    addGroup(w, {g.group, from.id, *from.room, name, {from.sid, targetSid}});
    w.sendRoomEventTo(*target, from.sid, 10, groupStartBody(g));
}

// --- conference and buddy list ----------------------------------------------------

Sid conferenceFor(World& w, std::string_view uid) {
    // The same UID gets the same SID, which is how several clients reach one conference. An empty
    // UID gets a fresh SID on each call. So does a new UID that is over 255 bytes or comes when
    // 1,024 are held: it is answered but not remembered, and asking again gives another SID.
    SocialState& s = state(w);
    if (!uid.empty()) {
        auto it = s.conferences.find(std::string(uid));
        if (it != s.conferences.end()) return it->second;
    }
    Sid sid = w.newSid(World::SidSpace::other);
    if (!uid.empty() && uid.size() <= 255 && s.conferences.size() < kMaxConferences) {
        s.conferences.emplace(std::string(uid), sid);
    }
    return sid;
}

// 0 0 0 1 0 4 0 0 0 [u24 n+26] 0 0 0 0 0 0 0 [u24 n+u+2] 30 [uid] 10 [name] [bot id]
void conference(World& w, Client& from, std::string_view body) {
    Cursor in(body);
    in.take(9);
    std::uint32_t first = in.u24();
    in.take(7);
    std::uint32_t second = in.u24();
    std::string_view uid, name;
    // Both lengths are unsigned, so the bounds come before the subtractions, which would otherwise
    // wrap. With a 5-byte name and an 8-byte UID, first is 31 and second 15: n is 31 - 26 = 5, and
    // the UID takes 15 - 5 - 2 = 8 bytes.
    if (in.ok() && first >= 26 && second >= first - 26 + 2) {
        std::uint32_t n = first - 26;
        in.u8();
        uid = in.take(second - n - 2);
        in.u8();
        name = in.take(n);
        if (!in.ok()) uid = name = {};
    }
    w.send(from, conferenceReplyPayload(from, conferenceFor(w, uid), name));
}

// 0 0 0 0 0 3 0 0 0 0 0 18 [SID conference] 0 4 0 0 0 0 0 0 0 1 [SID invitee] [bot id]
void conferenceInvitation(World& w, Client& from, std::string_view body) {
    Cursor in(body);
    in.take(12);
    Sid conf = in.sid();
    in.take(10);
    Sid inviteeSid = in.sid();
    if (!in.ok()) return;
    // With no conference named, one new SID is made here, before either reply, so inviter and
    // invitee are given the same one.
    if (conf.zero()) conf = conferenceFor(w, {});
    w.send(from, conferenceReplyPayload(from, conf, {}));
    Client* invitee = w.bySid(inviteeSid);
    if (invitee && invitee != &from && invitee->stage == LoginStage::ready) {
        w.send(*invitee, conferenceReplyPayload(*invitee, conf, {}));
    }
}

// The names of a buddy list part: 0 0 0 1 1 [u16 count] count × [lp16 name] 1 0 0.
std::vector<std::string> buddyNames(std::string_view list) {
    Cursor in(list);
    in.take(5);
    std::uint16_t count = in.u16();
    std::vector<std::string> names;
    // Only names that are kept count towards the limit of 100; empty, overlong and repeated ones
    // do not use it up. A list cut short keeps the names read before the break.
    for (std::uint16_t i = 0; i < count && names.size() < kMaxBuddies; ++i) {
        std::string_view name = in.lp16();
        if (!in.ok()) break;
        // Lower case, as in tellWatchers and byName, so that Ann on a list matches a client logged
        // in as ann.
        std::string key = lowerCase(name);
        if (key.empty() || key.size() > 255) continue;
        if (std::find(names.begin(), names.end(), key) == names.end()) names.push_back(key);
    }
    return names;
}

// 0 0 0 0 0 83 0 0 0 0 [lp16 list] 0 0 19 6
void buddyList(World& w, Client& from, std::string_view body) {
    Cursor in(body);
    in.take(10);
    std::string_view list = in.lp16();
    if (!in.ok()) return;
    // The old names must be unwatched before from.buddies is replaced, as that list is the only
    // way back to this client's index entries.
    unwatch(w, from.id, from.buddies);
    from.buddies = buddyNames(list);
    watch(w, from.id, from.buddies);
    std::vector<std::pair<std::string, Sid>> online;
    for (const std::string& name : from.buddies) {
        if (Client* c = w.byName(name)) online.emplace_back(c->name, c->sid);
    }
    w.send(from, buddyListPayload(from, online));
}

void tellWatchers(World& w, Client& who, bool online) {
    auto& index = state(w).watchers;
    auto it = index.find(lowerCase(who.name));
    if (it == index.end()) return;
    for (ClientId id : it->second) {
        Client* c = w.client(id);
        // An id with no ready client behind it is skipped. So is the client itself, which may have
        // its own name on its list.
        if (id == who.id || !c || c->simulated || c->stage != LoginStage::ready) continue;
        w.send(*c, buddyStatusPayload(*c, who.name, who.sid, online));
    }
}

}  // namespace

// --- frames -------------------------------------------------------------------------

std::string groupStartBody(const GroupStart& g) {
    std::string b = u8(g.kind) + lp16(g.name) + u16(g.avatar) +
                    u16(static_cast<std::uint32_t>(std::min<std::size_t>(g.params.size(), 0xFFFF)));
    std::size_t written = 0;
    for (const auto& [ref, value] : g.params) {
        // Stops at the number already written as the count, so the entries and the count agree for
        // a list of any size.
        if (written++ == 0xFFFF) break;
        b += u24(ref) + lp16(value);
    }
    // The tail: size, 0, response, 0, type, group SID, 0 0, member count, members.
    b += u16(g.size) + u8(0) + u8(g.response) + u8(0) + u8(g.type) + g.group.bytes();
    b += bytes({0, 0});
    std::size_t k = std::min<std::size_t>(g.members.size(), 255);
    b += u8(static_cast<unsigned>(k));
    for (std::size_t i = 0; i < k; ++i) b += g.members[i].bytes();
    return b;
}

// The byte numbers below count from 1 and include the five-byte frame header: 5 + 3 for code and
// zero + 4 for the SID + 6 fixed bytes = 18, so the five zeros are bytes 19 to 23 and the status
// is byte 24.
std::string buddyStatusPayload(const Client& to, std::string_view name, const Sid& sid,
                               bool online) {
    // bytes 19-23 unused, 24 the status, 25 unused, 26 the name, then the SID
    return directPayload(29, to.sid.bytes() + bytes({0, 0, 2, 154, 0, 111}) +
                                 std::string(5, '\0') + u8(online ? 12 : 0) + u8(0) +
                                 lp16(name) + sid.bytes());
}

std::string buddyListPayload(const Client& to,
                             const std::vector<std::pair<std::string, Sid>>& online) {
    // bytes 19-24 unused, 25-26 the count, then name and SID each
    std::string rest = to.sid.bytes() + bytes({0, 0, 2, 154, 0, 117}) + std::string(6, '\0') +
                       u16(static_cast<std::uint32_t>(online.size()));
    for (const auto& [name, sid] : online) rest += lp16(name) + sid.bytes();
    return directPayload(29, rest);
}

std::string conferenceReplyPayload(const Client& to, const Sid& conference,
                                   std::string_view name) {
    // byte 13 0, 14-17 0 0 1 0, 18-28 unused, 29-32 the conference, its name after
    return directPayload(29, to.sid.bytes() + bytes({0, 0, 0, 1, 0}) + std::string(11, '\0') +
                                 conference.bytes() + lp16(name));
}

std::string serverAdvertPayload(const Client& to, const ServerAdvert& advert) {
    return directPayload(7, to.sid.bytes() + lp16(advert.url) + lp16(advert.text) +
                                lp16(advert.pictureUrl) + bytes({0, 0}) + lp16(advert.picture) +
                                advert.behaviour);
}

// --- handlers -----------------------------------------------------------------------

void onSpawnOrHook(World& w, Client& from, const Command& cmd) {
    Room* room = w.roomOf(from);
    if (!room) return;
    // Hooks are tested for first because a hook can also pass as a spawn: with a size of 2,
    // parseSpawn would read that size as the length of the picture text, take two bytes and be
    // content with the head.
    if (looksLikeHook(cmd.body)) {
        hook(w, from, cmd.body);
        return;
    }
    if (auto spawn = parseSpawn(cmd.body)) startGroup(w, from, *room, *spawn);
}

void onEject(World& w, Client& from, const Command& cmd) {
    // The ejected member stands in the actor's place: [SID group] [position block]
    Cursor in(cmd.body);
    Sid groupSid = in.sid();
    if (!in.ok()) return;
    std::size_t blockStart = in.pos();
    std::uint8_t count = in.u8();
    // A count of 2 means 4 bytes more, so the block copied is 5 bytes. A missing or short block
    // becomes a single 0, a block with no values.
    in.take(2u * count);
    std::string block = in.ok() ? std::string(cmd.body.substr(blockStart, 1 + 2u * count))
                                : std::string(1, '\0');

    SocialState& s = state(w);
    auto g = s.groups.find(groupSid);
    Client* ejected = w.bySid(cmd.actor);
    if (g == s.groups.end() || !ejected || !sameRoom(*ejected, from)) return;
    // The actor named in the command is the one moved, so permission rests on the session: it must
    // have started the group, unless it moves itself out.
    if (g->second.starter != from.id && ejected != &from) return;
    std::erase(g->second.members, ejected->sid);
    Room* room = w.roomOf(from);
    if (!room) return;
    // Out of the group, back into the room: a move to the room's outer SID.
    w.sendRoomEvent(*room, ejected->sid, 6, room->out.bytes() + block);
}

void onConferenceOrBuddies(World& w, Client& from, const Command& cmd) {
    // The body starts after seven payload bytes (code, a zero, the actor's SID), so body[5] is
    // payload byte 12 counted from 0, and six bytes are needed to read it.
    if (cmd.body.size() < 6) return;
    switch (static_cast<std::uint8_t>(cmd.body[5])) {
        case 4: conference(w, from, cmd.body); break;
        case 3: conferenceInvitation(w, from, cmd.body); break;
        case 83: buddyList(w, from, cmd.body); break;
        default: break;
    }
}

void buddiesOnLogin(World& w, Client& who) { tellWatchers(w, who, true); }

// who.name, who.sid and who.buddies must still be as they were during the session: the watchers
// are found by the name, and this client's own watches by the list.
void buddiesOnLogout(World& w, Client& who) {
    tellWatchers(w, who, false);
    unwatch(w, who.id, who.buddies);
    endGroupsOf(w, who.id);
}

void sendServerAdvert(World& w, Client& to, const ServerAdvert& advert) {
    w.send(to, serverAdvertPayload(to, advert));
}

}  // namespace parley::server::chat
