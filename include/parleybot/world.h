// The room a bot is in, as its events describe it: who is there, where they
// stand, what they are called. parleybot::RoomModel keeps it (world/room_model.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parleybot/sid.h"

namespace parleybot {

/// A point of the room; coordinates count from 1 (0 on the wire means
/// "keep the current one").
struct Position {
    int x = 0;
    int y = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

/// Straight-line distance between two points.
double distance(const Position& a, const Position& b);

/// Someone in the room, or a sender known only by name and SID (an instant
/// message from elsewhere): then `position` is empty.
struct Occupant {
    std::string name;
    Sid sid;
    std::optional<Position> position;
    std::string avatar;  ///< the avatar number block, raw
    std::string nick;    ///< the identity nickname, once changed
    bool guest = false;
};

/// True for a guest login's name: "_guest" and four digits at its end.
bool isGuestName(std::string_view name);

struct Room {
    std::string address;      ///< the room's address (or the private room's)
    int number = 0;           ///< the room number
    std::string name;         ///< the room's name
    bool isPrivate = false;
    std::string privateName;  ///< empty for a public room
    std::vector<Occupant> occupants;

    const Occupant* find(const Sid& sid) const;
    Occupant* find(const Sid& sid);
    /// The occupant of that name, ignoring ASCII case; null when none.
    const Occupant* findByName(std::string_view name) const;
};

/// Talk in the room or an instant message, from someone other than the bot.
struct Said {
    enum class Channel { Room, Im };
    Occupant author;
    std::string text;
    Channel channel = Channel::Room;
};

std::string_view channelName(Said::Channel channel);

}  // namespace parleybot
