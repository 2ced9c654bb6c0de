// What happens in the world, told to whoever watches it (the live page's
// feed, the event log) on the world's own thread, as it happens. Nothing
// is told while nobody watches. A watcher must not change the world from
// these calls; it reads what it needs and keeps or hands on copies.
#pragma once

#include <string_view>

namespace parley::server::chat {

struct Client;
struct Room;
struct RoomKey;

class WorldWatcher {
public:
    virtual ~WorldWatcher() = default;
    // A real client completed its login.
    virtual void loggedIn(const Client&) {}
    // A login was refused (wrong passy, a guest under an account's name, a
    // malformed login, the server full); `name` as the client gave it.
    virtual void loginRefused(std::string_view /*name*/) {}
    // A logged-in real client's session ended.
    virtual void loggedOut(const Client&) {}
    // Someone entered or left the room.
    virtual void roomChanged(const Room&) {}
    // The last real client left: the room and its crowd are gone.
    virtual void roomGone(const RoomKey&) {}
    // An occupant's position changed.
    virtual void moved(const Room&, const Client&) {}
    // An occupant talked to the room (never an instant message).
    virtual void talked(const Room&, const Client& /*speaker*/, std::string_view /*text*/) {}
};

}  // namespace parley::server::chat
