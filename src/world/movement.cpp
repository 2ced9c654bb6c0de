#include "world/movement.h"

#include <algorithm>
#include <cmath>

namespace parleybot::world {

namespace {

constexpr int kMaxCoordinate = 32767;

Position clamped(double x, double y) {
    auto c = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 1, kMaxCoordinate); };
    return {c(x), c(y)};
}

// The point at `reach` from `them`, on the line from them towards `me`
// (to their right when the bot's place is unknown or theirs).
Position atDistance(const Position& them, const std::optional<Position>& me, double reach) {
    double dx = 1, dy = 0;
    if (me && *me != them) {
        const double d = distance(*me, them);
        dx = (me->x - them.x) / d;
        dy = (me->y - them.y) / d;
    }
    return clamped(them.x + dx * reach, them.y + dy * reach);
}

}  // namespace

bool isMovePosition(const Position& p) {
    return p.x >= 1 && p.x <= kMaxCoordinate && p.y >= 1 && p.y <= kMaxCoordinate;
}

const Sid* goalSubject(const Goal& goal) {
    if (auto* f = std::get_if<Follow>(&goal)) return &f->whom;
    if (auto* k = std::get_if<KeepAway>(&goal)) return &k->whom;
    return nullptr;
}

std::optional<Position> nextStep(const Goal& goal, const Room& room, const std::optional<Position>& me) {
    const Sid* whom = goalSubject(goal);
    const Occupant* other = whom ? room.find(*whom) : nullptr;
    if (!other || !other->position) return std::nullopt;
    const Position& them = *other->position;
    if (auto* f = std::get_if<Follow>(&goal)) {
        if (me && distance(*me, them) <= f->distance) return std::nullopt;
        // Half the distance: rounding never leaves the bot beyond it.
        return atDistance(them, me, f->distance / 2);
    }
    const auto& k = std::get<KeepAway>(goal);
    if (me && distance(*me, them) >= k.distance) return std::nullopt;
    const Position away = atDistance(them, me, k.distance * 1.5);
    if (me && away == *me) return std::nullopt;  // in a corner: no step helps
    return away;
}

}  // namespace parleybot::world
