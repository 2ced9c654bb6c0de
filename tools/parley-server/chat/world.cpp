/*
 * Holds the connected clients and the rooms, carries each received unit to its handler and queues
 * the frames that result. receive() gives a unit to the login code until the client is ready, then
 * to the handler for its parsed code; handlers answer through send() and the room event functions,
 * which append to outbox. clients_ owns the clients, while bySid_, byName_ and each room's
 * occupants hold ids that are looked up again through client(). enterRoom() moves a client between
 * rooms, and disconnect() runs it before remove().
 */
#include "chat/world.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "chat/features.h"
#include "chat/handlers.h"
#include "names.h"

namespace parley::server::chat {

// An in-room payload (code 15) has 11 bytes before the body: code 2, one skipped, counter 2, actor
// 4, one skipped, sub-code 1. Other codes have 7. A payload too short for its head gives an empty
// body, and subCode is set only when the whole in-room head was read.
Command parseCommand(std::string_view frame) {
    Command cmd;
    cmd.frame = frame;
    cmd.payload = frame.size() > 5 ? frame.substr(5) : std::string_view{};
    Cursor in(cmd.payload);
    cmd.code = in.u16();
    if (cmd.code == 15) {
        in.u8();
        cmd.roomCounter = in.u16();
        cmd.actor = in.sid();
        in.u8();
        std::uint8_t sub = in.u8();
        if (in.ok()) cmd.subCode = sub;
    } else {
        in.u8();
        cmd.actor = in.sid();
    }
    cmd.body = in.ok() ? in.rest() : std::string_view{};
    return cmd;
}

void appendServerFrame(std::string& out, std::uint8_t kind, std::string_view payload) {
    putU8(out, kind);
    putU8(out, 0);
    putU24(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
}

std::string serverFrame(std::uint8_t kind, std::string_view payload) {
    std::string f;
    f.reserve(5 + payload.size());
    appendServerFrame(f, kind, payload);
    return f;
}

namespace {
void appendInRoomEvent(std::string& p, std::uint16_t instance, const Sid& about,
                       std::uint16_t subkind, std::string_view body) {
    p.append("\0\x0f\0", 3);
    putU16(p, instance);
    putSid(p, about);
    putU16(p, subkind);
    p.append(body);
}
}  // namespace

std::string inRoomEvent(std::uint16_t instance, const Sid& about, std::uint16_t subkind,
                        std::string_view body) {
    std::string p;
    p.reserve(11 + body.size());
    appendInRoomEvent(p, instance, about, subkind, body);
    return p;
}

std::string directPayload(std::uint16_t code, std::string_view rest) {
    std::string p = u16(code) + u8(0);
    p.append(rest);
    return p;
}

namespace {
// A length-prefixed text of an entity: at most 0xFFFF bytes, as putLp16.
std::string_view lp16Text(std::string_view text) { return text.substr(0, 0xFFFF); }
}  // namespace

std::size_t userEntitySize(const Client& c) {
    // The 33 fixed bytes are 12 up to the byte after the position block, 5 x 2 for text lengths, 2
    // for the avatar number, 2 for the parameter block and 7 for the end. appendUserEntity writes
    // through a raw pointer into exactly this much room, so a change to one must be made in both.
    return 33 + lp16Text(c.name).size() + lp16Text(c.idName).size() + lp16Text(c.idLocation).size() +
           lp16Text(c.idEmail).size() + lp16Text(c.clientVersion).size();
}

void appendUserEntity(std::string& e, const Client& c, std::uint16_t x, std::uint16_t y) {
    // kind 1, a position block of two values (plus the byte the layout
    // carries after it), name, avatar number, an empty parameter block, the
    // four identity texts, an address and the end code. Written into its
    // room at once: a listing writes a hundred of them.
    const std::size_t at = e.size();
    e.resize(at + userEntitySize(c));
    char* p = e.data() + at;
    const auto byte = [&p](unsigned v) { *p++ = static_cast<char>(v & 0xFF); };
    const auto word = [&byte](unsigned v) {
        byte(v >> 8);
        byte(v);
    };
    const auto text = [&p, &word](std::string_view t) {
        t = lp16Text(t);
        word(static_cast<unsigned>(t.size()));
        if (!t.empty()) std::memcpy(p, t.data(), t.size());
        p += t.size();
    };
    byte(1);
    byte(0);
    for (std::uint8_t b : c.sid.b) byte(b);
    byte(2);
    word(x);
    word(y);
    byte(0);
    text(c.name);
    word(c.avatarNumber);
    word(0);
    text(c.idName);
    text(c.idLocation);
    text(c.idEmail);
    text(c.clientVersion);
    std::memcpy(p, "\x7f\0\0\x01\0\0\0", 7);
}

std::string userEntity(const Client& c) {
    std::string e;
    appendUserEntity(e, c, c.x, c.y);
    return e;
}

// A seed of 0 becomes 1, because xorshift started from 0 would return 0 for good.
World::World(AccountStore& accounts, WorldOptions options)
    : accounts_(accounts), options_(options), rng_(options.seed ? options.seed : 1) {}

World::~World() = default;

std::uint32_t World::random() {
    // xorshift32: deterministic per seed, which the crowd's tests rely on.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return rng_;
}

ClientId World::connect() {
    auto c = std::make_unique<Client>();
    c->id = nextId_++;
    const std::uint32_t k = keyGenerator_();
    c->serverKey = u8(k >> 24) + u8(k >> 16) + u8(k >> 8) + u8(k);
    ClientId id = c->id;
    outbox.push_back({id, serverKeyFrame(c->serverKey)});
    clients_.emplace(id, std::move(c));
    return id;
}

void World::receive(ClientId id, std::string_view unit) {
    Client* c = client(id);
    if (!c || c->simulated || unit.size() < 5) return;  // a lone 128 carries nothing
    try {
        if (c->stage != LoginStage::ready) {
            loginUnit(*this, *c, unit);
            return;
        }
        Command cmd = parseCommand(unit);
        // Every in-room command but a room move carries the counter the
        // client matches room events against: follow it, so a client whose
        // counter went its own way (a listing handled while its room move
        // was still being sent leaves it one ahead) still hears its room.
        if (cmd.code == 15 && cmd.subCode > 1 && c->room) c->roomCount = cmd.roomCounter;
        if (Handler h = handlerFor(cmd.code, cmd.subCode)) h(*this, *c, cmd);
    } catch (const std::exception&) {
        // A handler that cannot go on costs only this client its session.
        closeSession(*c);
    }
}

void World::disconnect(ClientId id) {
    auto it = clients_.find(id);
    if (it == clients_.end() || it->second->simulated) return;
    Client& c = *it->second;
    bool wasReady = c.stage == LoginStage::ready;
    // The order matters: leaving the room announces the departure with the client's SID, remove()
    // then takes the client out of the indexes and frees that SID, and the hooks run on the object
    // kept alive in gone.
    if (c.room) enterRoom(c, std::nullopt, 0);
    // Hooks see the client once more, already out of every room and index.
    std::unique_ptr<Client> gone = remove(id);
    if (wasReady) {
        for (ClientHook hook : logoutHooks()) hook(*this, *gone);
        tell(&WorldWatcher::loggedOut, *gone);
    }
    std::erase_if(outbox, [id](const Outgoing& o) { return o.to == id; });
}

void World::tick() {
    if (options_.crowd) crowdTick(*this);
}

Client* World::client(ClientId id) {
    auto it = clients_.find(id);
    return it == clients_.end() ? nullptr : it->second.get();
}

Client* World::bySid(const Sid& sid) {
    if (sid.zero()) return nullptr;
    auto it = bySid_.find(sid);
    return it == bySid_.end() ? nullptr : client(it->second);
}

// Several clients may share a name in lower case. Their ids are in ascending order, so the one
// that connected first is returned; with caseSensitive, the first whose spelling matches exactly.
Client* World::byName(std::string_view name, bool caseSensitive) {
    auto it = byName_.find(lowerCase(name));
    if (it == byName_.end()) return nullptr;
    for (ClientId id : it->second) {
        Client* c = client(id);
        if (c && (!caseSensitive || c->name == name)) return c;
    }
    return nullptr;
}

std::vector<Client*> World::loggedIn() {
    std::vector<Client*> out;
    for (auto& [key, ids] : byName_) {
        for (ClientId id : ids) {
            if (Client* c = client(id)) out.push_back(c);
        }
    }
    std::sort(out.begin(), out.end(), [](const Client* a, const Client* b) { return a->id < b->id; });
    return out;
}

bool World::giveSid(Client& c, SidSpace space) {
    std::optional<Sid> sid = space == SidSpace::client || space == SidSpace::crowd
                                 ? listedSids_.take()
                                 : std::optional<Sid>(newSid(space));
    if (!sid) return false;
    // The new SID is taken before the old one is returned, so when the pool is empty the client
    // keeps what it had, and it is never handed its own SID back. An old SID that is zero or from
    // another space is ignored by release().
    if (!c.sid.zero()) {
        auto it = bySid_.find(c.sid);
        if (it != bySid_.end() && it->second == c.id) bySid_.erase(it);
    }
    listedSids_.release(c.sid);
    c.sid = *sid;
    bySid_[c.sid] = c.id;
    return true;
}

// The name must be final by now, because remove() looks the client up under it again. Simulated
// clients get no entry, so byName() and loggedIn() do not find them.
void World::completeLogin(Client& c) {
    if (c.stage == LoginStage::ready) return;
    c.stage = LoginStage::ready;
    if (c.simulated) return;
    std::vector<ClientId>& ids = byName_[lowerCase(c.name)];
    ids.insert(std::upper_bound(ids.begin(), ids.end(), c.id), c.id);
    ++logins.accepted;
    tell(&WorldWatcher::loggedIn, c);
}

// Room occupant lists are left alone; callers deal with them, by enterRoom() before the call or by
// erasing the room after it.
std::unique_ptr<Client> World::remove(ClientId id) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return nullptr;
    std::unique_ptr<Client> c = std::move(it->second);
    clients_.erase(it);
    if (!c->sid.zero()) {
        auto s = bySid_.find(c->sid);
        if (s != bySid_.end() && s->second == id) bySid_.erase(s);
    }
    listedSids_.release(c->sid);
    if (!c->simulated && c->stage == LoginStage::ready) {
        auto n = byName_.find(lowerCase(c->name));
        if (n != byName_.end()) {
            std::erase(n->second, id);
            if (n->second.empty()) byName_.erase(n);
        }
    }
    return c;
}

Room* World::roomOf(const Client& c) {
    if (!c.room) return nullptr;
    auto it = rooms_.find(*c.room);
    return it == rooms_.end() ? nullptr : &it->second;
}

Room& World::room(const RoomKey& key) {
    auto it = rooms_.find(key);
    if (it != rooms_.end()) return it->second;
    Room& r = rooms_[key];
    r.key = key;
    r.corridor = newSid(SidSpace::room);
    r.in = newSid(SidSpace::room);
    r.out = newSid(SidSpace::room);
    if (options_.crowd) populateCrowd(*this, r);
    return r;
}

std::vector<Room*> World::rooms() {
    std::vector<Room*> out;
    for (auto& [key, r] : rooms_) out.push_back(&r);
    return out;
}

std::vector<Client*> World::occupants(const Room& r) {
    std::vector<Client*> out;
    for (ClientId id : r.occupants) {
        if (Client* c = client(id)) out.push_back(c);
    }
    return out;
}

// The sequence number goes out in the frame's first byte and runs up to 127, then starts again at
// 1. Consecutive frames for one client share an outbox entry; only the last entry is tried, so the
// order in which clients were sent to is kept.
void World::send(Client& to, std::string_view payload) {
    if (to.simulated) return;
    std::uint8_t seq = to.outSeq;
    to.outSeq = static_cast<std::uint8_t>(seq >= 127 ? 1 : seq + 1);
    if (outbox.empty() || outbox.back().to != to.id) outbox.push_back({to.id, {}});
    appendServerFrame(outbox.back().bytes, seq, payload);
}

// Each recipient's own roomCount goes in, so an event for a whole room is built once per occupant.
// The buffer is a member reused between calls, which works because send() copies it; body must not
// point into it.
void World::sendRoomEventTo(Client& to, const Sid& about, std::uint16_t subkind,
                            std::string_view body) {
    eventPayload_.clear();
    appendInRoomEvent(eventPayload_, to.roomCount, about, subkind, body);
    send(to, eventPayload_);
}

void World::sendRoomEvent(const Room& r, const Sid& about, std::uint16_t subkind,
                          std::string_view body, const Client* except) {
    for (Client* c : occupants(r)) {
        if (c != except) sendRoomEventTo(*c, about, subkind, body);
    }
}

void World::closeSession(Client& c) {
    if (c.simulated) return;
    if (std::find(toClose.begin(), toClose.end(), c.id) == toClose.end()) {
        toClose.push_back(c.id);
    }
}

Sid World::newSid(SidSpace space) {
    // The space fills the first byte and picks the counter. A counter at 255 moves on to 256,
    // giving the space followed by 0 1 0.
    auto s = static_cast<std::uint8_t>(space);
    // 24 bits whose middle bytes are never both zero (see sid_pool.h), also
    // once the counter has gone round.
    std::uint32_t n = 0;
    while ((n & 0xFFFF00) == 0) n = ++sidCounters_[s];
    return Sid::of(s, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                   static_cast<std::uint8_t>(n));
}

void World::enterRoom(Client& c, std::optional<RoomKey> key, std::uint16_t instance) {
    if (Room* old = roomOf(c)) {
        std::erase(old->occupants, c.id);
        std::string whereTo = key ? key->address : std::string();
        sendRoomEvent(*old, c.sid, 5, lp16(whereTo));
        // A copy, because dropIfDeserted() may erase the room that old points to. Re-entering the
        // same room skips both calls, so the room and its crowd stay and watchers hear of the
        // change once, at the end.
        RoomKey left = old->key;
        if (left != key) tell(&WorldWatcher::roomChanged, *old);
        if (left != key) dropIfDeserted(left);
    }
    c.room.reset();
    if (!key) return;
    Room& r = room(*key);
    c.room = *key;
    c.roomCount = instance;
    // The arrival goes out before the mover is listed as an occupant, so only the others get it;
    // the listing comes after, so it includes the mover.
    sendRoomEvent(r, c.sid, 4, userEntity(c));
    r.occupants.push_back(c.id);
    send(c, roomListing(*this, r, c));
    tell(&WorldWatcher::roomChanged, r);
    if (options_.crowd) crowdGreets(*this, r, c);
}

Client* World::addSimulated(std::string name) {
    auto c = std::make_unique<Client>();
    c->id = nextId_++;
    c->simulated = true;
    c->stage = LoginStage::ready;
    c->name = std::move(name);
    if (!giveSid(*c, SidSpace::crowd)) return nullptr;
    Client& ref = *c;
    clients_.emplace(ref.id, std::move(c));
    return &ref;
}

// A room with only crowd members left counts as deserted. They are removed with it, which gives
// their SIDs back to the pool.
void World::dropIfDeserted(const RoomKey& key) {
    auto it = rooms_.find(key);
    if (it == rooms_.end()) return;
    for (ClientId id : it->second.occupants) {
        Client* c = client(id);
        if (c && !c->simulated) return;
    }
    for (ClientId id : it->second.occupants) remove(id);
    // Copied because key may refer to something inside the room being erased.
    const RoomKey gone = key;
    rooms_.erase(it);
    tell(&WorldWatcher::roomGone, gone);
}

bool World::sendAdvert(std::string_view name, const ServerAdvert& advert) {
    Client* c = byName(name);
    if (!c) return false;
    advertHandler()(*this, *c, advert);
    // True means that a client of that name was found, not that the advert arrived.
    return true;
}

}  // namespace parley::server::chat
