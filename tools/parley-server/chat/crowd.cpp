// The scripted crowd: a few simulated occupants in every room instance a
// client enters. They are listed like everyone else, greet each arrival by
// name, answer two talks aimed at them, and now and then (one action per
// room per tick, chosen by the world's seeded generator) move or say a line.
//
//   "crowd: say trigger"  Tobin says the bots' trigger text, so every bot in
//                         the room answers with its advertisement
//   "crowd: move"         Quill moves to the next spot of a fixed round
#include <array>
#include <string>

#include "chat/handlers.h"

namespace parley::server::chat {

namespace {

constexpr std::array<const char*, 3> kMembers = {"Mara", "Tobin", "Quill"};
constexpr std::string_view kTrigger = "quietbadgerfoundsevenbluepebblesnow";
constexpr std::array<const char*, 4> kSmallTalk = {
    "Anyone seen the new gallery upstairs?", "Nice and quiet in here today.",
    "Back in a minute, the kettle is on.", "Has anybody got a good book to suggest?"};
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 4> kSpots = {
    {{60, 40}, {180, 90}, {300, 150}, {120, 200}}};

Client* member(World& w, Room& r, std::size_t index) {
    std::size_t seen = 0;
    for (Client* c : w.occupants(r)) {
        if (c->simulated && seen++ == index) return c;
    }
    return nullptr;
}

bool hasRealOccupant(World& w, Room& r) {
    for (Client* c : w.occupants(r)) {
        if (!c->simulated) return true;
    }
    return false;
}

void moveTo(World& w, Room& r, Client& who, std::uint16_t x, std::uint16_t y) {
    who.x = x;
    who.y = y;
    std::string body = r.out.bytes() + u8(2) + u16(x) + u16(y) + bytes({0, 0, 1, 0});
    w.sendRoomEvent(r, who.sid, 6, body);
    w.tell(&WorldWatcher::moved, r, who);
}

}  // namespace

void populateCrowd(World& w, Room& r) {
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        Client* member = w.addSimulated(kMembers[i]);
        if (!member) return;  // no SID left: the room goes without the rest
        Client& c = *member;
        c.room = r.key;
        c.idName = kMembers[i];
        c.idLocation = "the reference server";
        c.clientVersion = "parley-server crowd";
        c.x = kSpots[i].first;
        c.y = kSpots[i].second;
        r.occupants.push_back(c.id);
    }
}

void crowdGreets(World& w, Room& r, const Client& newcomer) {
    if (Client* mara = member(w, r, 0)) say(w, r, *mara, "Hello, " + newcomer.name + "!");
}

void crowdHears(World& w, Room& r, const Client& speaker, std::string_view text) {
    if (speaker.simulated) return;
    if (text == "crowd: say trigger") {
        if (Client* tobin = member(w, r, 1)) say(w, r, *tobin, kTrigger);
    } else if (text == "crowd: move") {
        if (Client* quill = member(w, r, 2)) {
            auto spot = kSpots[(quill->x + quill->y) % kSpots.size()];
            moveTo(w, r, *quill, spot.first, static_cast<std::uint16_t>(spot.second + 1));
        }
    }
}

void crowdTick(World& w) {
    for (Room* r : w.rooms()) {
        if (!hasRealOccupant(w, *r)) continue;
        std::uint32_t roll = w.random();
        Client* who = member(w, *r, roll % kMembers.size());
        if (!who) continue;
        if ((roll >> 8) % 2 == 0) {
            say(w, *r, *who, kSmallTalk[(roll >> 12) % kSmallTalk.size()]);
        } else {
            auto spot = kSpots[(roll >> 12) % kSpots.size()];
            moveTo(w, *r, *who, spot.first, spot.second);
        }
    }
}

}  // namespace parley::server::chat
