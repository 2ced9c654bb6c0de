/*
 * Builds nlohmann::json values from the world's rooms and clients and turns each into one line of
 * text. The snapshot and the room event both go through roomOf, so a room has the same shape in
 * either; the gone, move and talk events refer to it by roomId alone. snapshot() returns its text
 * to the caller, while the watcher callbacks pass theirs straight to publish_ on the calling
 * thread. Nothing is cached: a text is built from the world as it stands at the call.
 */
#include "web_ui/world_feed.h"

#include <nlohmann/json.hpp>

namespace parley::server::web_ui {

namespace {

using nlohmann::json;

// Names and talk are the clients' bytes, not always UTF-8: what is not is
// shown as U+FFFD rather than refused.
std::string text(const json& j) {
    // Indent -1 keeps the text on one line, and a newline inside a string is escaped, so talk
    // cannot break a line-based stream frame.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

json occupantOf(const chat::Client& c) {
    return {{"sid", c.sid.text()}, {"name", c.name},   {"x", c.x},
            {"y", c.y},            {"hue", hueOf(c)},  {"guest", c.guest},
            {"crowd", c.simulated}};
}

json roomOf(chat::World& world, const chat::Room& r) {
    json occupants = json::array();
    for (const chat::Client* c : world.occupants(r)) occupants.push_back(occupantOf(*c));
    return {{"id", roomId(r.key)}, {"name", roomName(r.key)}, {"occupants", occupants}};
}

}  // namespace

// Number 0 marks a private room. Room 2 at "lobby" gives "lobby#2"; a private one starts with
// "private:" and also carries its URL.
std::string roomId(const chat::RoomKey& key) {
    return key.number == 0 ? "private:" + key.privateUrl + "#" + key.address
                           : key.address + "#" + std::to_string(key.number);
}

std::string roomName(const chat::RoomKey& key) {
    return key.number == 0 ? key.address + " (private)"
                           : key.address + ", room " + std::to_string(key.number);
}

int hueOf(const chat::Client& c) {
    // FNV-1a over the avatar's number and picture; the name stands in for
    // an avatar that has neither, so the crowd is told apart too.
    std::uint32_t h = 2166136261u;
    auto mix = [&h](unsigned char b) { h = (h ^ b) * 16777619u; };
    mix(static_cast<unsigned char>(c.avatarNumber >> 8));
    mix(static_cast<unsigned char>(c.avatarNumber));
    for (char b : c.avatar) mix(static_cast<unsigned char>(b));
    // The avatar number's two zero bytes are already mixed in here; without the name, every such
    // client would get one and the same hue.
    if (c.avatar.empty() && c.avatarNumber == 0) {
        for (char b : c.name) mix(static_cast<unsigned char>(b));
    }
    return static_cast<int>(h % 360);
}

WorldFeed::WorldFeed(chat::World& world, Publish publish)
    : world_(world), publish_(std::move(publish)) {}

std::string WorldFeed::snapshot() {
    json rooms = json::array();
    for (const chat::Room* r : world_.rooms()) rooms.push_back(roomOf(world_, *r));
    return text({{"type", "snapshot"}, {"rooms", rooms}});
}

void WorldFeed::roomChanged(const chat::Room& room) {
    publish_(text({{"type", "room"}, {"room", roomOf(world_, room)}}));
}

void WorldFeed::roomGone(const chat::RoomKey& key) {
    publish_(text({{"type", "gone"}, {"room", roomId(key)}}));
}

void WorldFeed::moved(const chat::Room& room, const chat::Client& who) {
    publish_(text({{"type", "move"},
                   {"room", roomId(room.key)},
                   {"sid", who.sid.text()},
                   {"x", who.x},
                   {"y", who.y}}));
}

void WorldFeed::talked(const chat::Room& room, const chat::Client& speaker,
                       std::string_view said) {
    publish_(text({{"type", "talk"},
                   {"room", roomId(room.key)},
                   {"sid", speaker.sid.text()},
                   {"name", speaker.name},
                   {"text", std::string(said)}}));
}

}  // namespace parley::server::web_ui
