// The reference chat server's world: accounts, connected clients, rooms and
// SIDs, with no I/O. The Asio sessions at the edge hand it complete units
// (frames and single 128 bytes) and carry the frames it queues in `outbox`
// to their sockets; everything in between is plain function calls, so the
// whole server can be driven from a unit test.
//
// Theory of operation:
// - connect() opens a session (and speaks first: kind 129 with a key);
//   receive() takes one unit; disconnect() ends it. Before login a unit goes
//   to the login exchange (login.cpp); after it, to the command table of
//   features.cpp, keyed by the command code and, for in-room commands
//   (code 15), the sub-code.
// - A handler gets the World, the sending Client and the parsed Command and
//   answers by queueing payloads with send() / sendRoomEvent(); the World
//   stamps each with the frame header (sequence byte, 0, 24-bit length).
// - Crowd members are Clients with `simulated` set: present in rooms and
//   listed like everyone else, but nothing is ever sent to them.
//
// - Every lookup a client's step makes costs the same however many clients
//   are connected: clients by id, by SID and (once logged in) by name are
//   kept in hash indexes that connect, login, disconnect and the crowd keep
//   up to date. That is why a SID is given with giveSid and a login is
//   completed with completeLogin, never by setting the fields by hand.
//
// Frames to clients after login carry sequence bytes 1..127, never 128 (a
// lone 128 is a unit of its own) nor the handshake kinds 129..132 (a client
// whose login failed still reads every frame as a handshake reply).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "accounts.h"
#include "chat/bytes.h"
#include "chat/sid_pool.h"
#include "chat/world_watcher.h"

namespace parley::server::chat {

using ClientId = std::uint32_t;
class World;

// Where the login exchange of a session stands.
enum class LoginStage {
    keySent,       // kind 129 sent; waiting for the 9-byte answer
    loginAsked,    // kind 130 sent; waiting for the login frame
    identityAsked, // kinds 131 and 132 sent; waiting for the identity frame
    refused,       // kind 131 with a zero SID sent; nothing more is answered
    ready,         // logged in
};

// A room instance: an address and a room number (or a private room's name
// and address), with the three SIDs that stay fixed for it.
struct RoomKey {
    std::string address;     // the address of a public room, or a private room's name
    std::uint8_t number = 1; // 1..255 for public rooms, 0 for private rooms
    std::string privateUrl;  // the web address of a private room
    auto operator<=>(const RoomKey&) const = default;
};

struct Room {
    RoomKey key;
    Sid corridor, in, out;
    std::uint16_t type = 0x0800;      // room type 8 0
    std::vector<ClientId> occupants;  // in order of arrival, crowd first
};

struct Client {
    ClientId id = 0;
    bool simulated = false;          // a crowd member: no session behind it
    LoginStage stage = LoginStage::keySent;
    std::string serverKey;           // the 4 bytes of kind 129
    std::string name;                // as the server spells it; fixed once logged in
    bool guest = false;
    Sid sid;                         // fresh per session (World::giveSid); zero until then
    std::uint8_t userType = 0;

    // Where it is: `room` is empty while it is in no room.
    std::optional<RoomKey> room;
    std::uint16_t roomCount = 0;     // the instance number its botRoomCount holds
    std::uint16_t x = 0, y = 0;

    // Identity, as the login identity frame and later idSetID give it.
    std::string idName, idLocation, idEmail, clientVersion;
    std::string avatar;              // the picture's bytes
    std::uint16_t avatarNumber = 0;

    std::vector<std::string> buddies;  // names as submitted (lower case)

    std::uint8_t outSeq = 1;         // the next sequence byte after login
};

// One unit from a client, with the fields every command shares.
struct Command {
    std::string_view frame;          // header included
    std::string_view payload;        // after the 5 header bytes
    std::uint16_t code = 0;          // payload bytes 0-1
    // In-room commands (code 15): 0 15 [0 counter] [actor] 0 sub-code body.
    // Direct commands: 0 code 0 [sender SID] body.
    std::uint16_t roomCounter = 0;   // in-room only
    Sid actor;                       // the SID after the counter / after "0 code 0"
    int subCode = -1;                // in-room only; -1 for direct commands
    std::string_view body;           // after the sub-code / after the sender SID
};
Command parseCommand(std::string_view frame);

using Handler = void (*)(World&, Client& from, const Command& cmd);
using ClientHook = void (*)(World&, Client& who);

struct ServerAdvert {
    std::string url, text, pictureUrl, picture, behaviour;
};
using AdvertHandler = void (*)(World&, Client& to, const ServerAdvert& advert);

struct WorldOptions {
    bool crowd = false;
    std::uint32_t seed = 1;            // crowd choices (the greeting keys are not seeded)
    std::size_t maxFrame = 1u << 20;   // larger frames close the session
};

// --- frame and payload builders ---------------------------------------------
// A whole frame: kind (the sequence byte), 0, the 24-bit payload length, payload.
std::string serverFrame(std::uint8_t kind, std::string_view payload);
void appendServerFrame(std::string& out, std::uint8_t kind, std::string_view payload);
// A room event payload: 0 15 0 [u16 instance] [about] [u16 subkind] body.
std::string inRoomEvent(std::uint16_t instance, const Sid& about, std::uint16_t subkind,
                        std::string_view body);
// A direct payload: [u16 code] 0 rest.
std::string directPayload(std::uint16_t code, std::string_view rest);
// The encoded entity of a user, as room listings and arrivals carry it.
std::string userEntity(const Client& c);
// The same, appended to `out`, at the position (x, y).
void appendUserEntity(std::string& out, const Client& c, std::uint16_t x, std::uint16_t y);
// The bytes appendUserEntity writes for `c`.
std::size_t userEntitySize(const Client& c);

class World {
public:
    World(AccountStore& accounts, WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- the session edge ---
    ClientId connect();                               // queues kind 129
    void receive(ClientId id, std::string_view unit); // one complete unit
    void disconnect(ClientId id);                     // the session has ended
    void tick();                                      // the crowd's timer

    struct Outgoing {
        ClientId to;
        std::string bytes;   // one or more whole frames
    };
    std::vector<Outgoing> outbox;   // drained by the session layer
    std::vector<ClientId> toClose;  // sessions the world wants closed

    // Logins of real clients, for the metrics.
    struct LoginCounts {
        std::uint64_t accepted = 0, refused = 0;
    } logins;

    // Watchers are told what happens (world_watcher.h); each must outlive
    // its watching or be removed first.
    void watch(WorldWatcher* w) { watchers_.push_back(w); }
    void unwatch(WorldWatcher* w) { std::erase(watchers_, w); }
    // Tells every watcher: `tell(&WorldWatcher::moved, room, client)`.
    template <class... Args, class... Given>
    void tell(void (WorldWatcher::*what)(Args...), Given&&... args) {
        for (WorldWatcher* w : watchers_) (w->*what)(args...);
    }

    // --- for handlers ---
    AccountStore& accounts() { return accounts_; }
    const WorldOptions& options() const { return options_; }
    Client* client(ClientId id);
    // The client holding a SID (from the login reply on, crowd included).
    Client* bySid(const Sid& sid);
    // A logged-in client by name (case-insensitively unless asked otherwise);
    // of several under one name, the one that connected first.
    Client* byName(std::string_view name, bool caseSensitive = false);
    // Real clients that completed the login, in the order they connected.
    std::vector<Client*> loggedIn();
    Room* roomOf(const Client& c);
    Room& room(const RoomKey& key);    // created on first use
    std::vector<Room*> rooms();
    std::vector<Client*> occupants(const Room& r);

    // Queues a payload for a real client, framed with its next sequence byte.
    void send(Client& to, std::string_view payload);
    // A room event to one occupant, with that occupant's instance number.
    void sendRoomEventTo(Client& to, const Sid& about, std::uint16_t subkind,
                         std::string_view body);
    // A room event to every occupant of a room, but `except`.
    void sendRoomEvent(const Room& r, const Sid& about, std::uint16_t subkind,
                       std::string_view body, const Client* except = nullptr);
    // Asks the session layer to close this client's connection.
    void closeSession(Client& c);

    // SIDs: clients and crowd members X 0 0 Y from one pool (sid_pool.h:
    // room listings need the zero middle); rooms 2.x.x.x, groups and
    // anything else a feature creates 4.x.x.x, their middle bytes never
    // both zero. Never 0 0 0 0.
    enum class SidSpace : std::uint8_t { client = 1, room = 2, crowd = 3, other = 4 };
    // A fresh SID of a room, group or other (never client or crowd, which
    // come from the pool through giveSid).
    Sid newSid(SidSpace space);
    // A fresh SID for a client or crowd member, found by bySid from now on;
    // false (and the SID unchanged) when every listed SID is in use.
    bool giveSid(Client& c, SidSpace space);
    // The login is complete: the client is ready and found by byName.
    void completeLogin(Client& c);

    // Moves a client into a room instance (or out of any, with nullopt):
    // departures, listing, arrivals and the crowd's greeting.
    void enterRoom(Client& c, std::optional<RoomKey> key, std::uint16_t instance);

    // A simulated occupant (a crowd member), logged in but with no session.
    // nullptr when no SID is left for it.
    Client* addSimulated(std::string name);

    // A server advert to a named client; false when nobody of that name is
    // logged in.
    bool sendAdvert(std::string_view name, const ServerAdvert& advert);

    // State of a feature module, one value per type, created on first use.
    template <class T>
    T& extension() {
        auto& slot = extensions_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    std::uint32_t random();   // deterministic per seed

private:
    // A room that no real client is in any more goes, with its crowd.
    void dropIfDeserted(const RoomKey& key);
    // Takes a client out of every index and the world; returns it.
    std::unique_ptr<Client> remove(ClientId id);

    struct SidHash {
        std::size_t operator()(const Sid& s) const {
            return std::hash<std::uint32_t>{}(static_cast<std::uint32_t>(s.b[0]) << 24 |
                                              static_cast<std::uint32_t>(s.b[1]) << 16 |
                                              static_cast<std::uint32_t>(s.b[2]) << 8 | s.b[3]);
        }
    };

    AccountStore& accounts_;
    WorldOptions options_;
    std::unordered_map<ClientId, std::unique_ptr<Client>> clients_;
    std::unordered_map<Sid, ClientId, SidHash> bySid_;
    // Logged-in real clients by lower-case name, each list in id order.
    std::unordered_map<std::string, std::vector<ClientId>> byName_;
    std::map<RoomKey, Room> rooms_;
    ClientId nextId_ = 1;
    std::string eventPayload_;  // reused by sendRoomEventTo: one per recipient adds up
    std::uint32_t sidCounters_[5] = {};
    ListedSidPool listedSids_;
    std::uint32_t rng_;
    // The 4-byte greeting keys, from the system's random source: a key is
    // never the same sequence on every start.
    std::mt19937 keyGenerator_{std::random_device{}()};
    std::unordered_map<std::type_index, std::shared_ptr<void>> extensions_;
    std::vector<WorldWatcher*> watchers_;
};

}  // namespace parley::server::chat
