// Movement goals: where the bot should step next to follow someone or keep
// away from them. Sans-I/O: it is asked with the room as the model holds it
// and answers a point or nothing; the bot sends at most one move per pacing
// slot and asks again when someone moves.
#pragma once

#include <optional>
#include <variant>

#include "parleybot/world.h"

namespace parleybot::world {

struct Follow {
    Sid whom;
    double distance;
};
struct KeepAway {
    Sid whom;
    double distance;
};
using Goal = std::variant<std::monostate, Follow, KeepAway>;

/// The point to move to for `goal`, or nullopt when the bot stands where the
/// goal wants it (or the other has no position). `me` may be unknown.
std::optional<Position> nextStep(const Goal& goal, const Room& room, const std::optional<Position>& me);

/// The occupant a goal is about, if any.
const Sid* goalSubject(const Goal& goal);

/// Coordinates a move can carry: 1 to 32767 (0 keeps the current one).
bool isMovePosition(const Position& p);

}  // namespace parleybot::world
