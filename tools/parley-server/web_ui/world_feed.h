// The chat world as the live page sees it, on the chat server's thread: a
// watcher of the World that turns what happens into the page's events (one
// line of JSON each) and hands them to `publish`, which carries them to the
// web server's thread; and the snapshot of every room a page starts from.
//
// What a page is shown: each room with its occupants (SID, name, position,
// a hue per avatar, guest and crowd marks), their moves, and what is said
// to the room. Instant messages never reach the World's watchers.
#pragma once

#include <functional>
#include <string>

#include "chat/world.h"

namespace parley::server::web_ui {

class WorldFeed : public chat::WorldWatcher {
public:
    using Publish = std::function<void(std::string json)>;
    WorldFeed(chat::World& world, Publish publish);

    // {"type":"snapshot","rooms":[...]}: every room as it is now.
    std::string snapshot();

    void roomChanged(const chat::Room& room) override;
    void roomGone(const chat::RoomKey& key) override;
    void moved(const chat::Room& room, const chat::Client& who) override;
    void talked(const chat::Room& room, const chat::Client& speaker,
                std::string_view text) override;

private:
    chat::World& world_;
    Publish publish_;
};

// The id a room goes by on the page, and the name it is shown under.
std::string roomId(const chat::RoomKey& key);
std::string roomName(const chat::RoomKey& key);
// The hue (0..359) an occupant is drawn in: the same for the same avatar.
int hueOf(const chat::Client& c);

}  // namespace parley::server::web_ui
