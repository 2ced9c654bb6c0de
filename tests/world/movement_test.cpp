// Where follow and keepAway step next, for the bot and the other at given places.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "world/movement.h"

namespace parleybot::world {
namespace {

const Sid kOther = Sid::fromText("1 0 0 2");

// The bot is not put among the occupants, since nextStep gets its place as a separate argument.
// nullopt stands for an occupant whose place is not known.
Room roomWithOtherAt(std::optional<Position> at) {
    Room room;
    Occupant other;
    other.name = "Bob";
    other.sid = kOther;
    other.position = at;
    room.occupants.push_back(other);
    return room;
}

TEST(Movement, NextStepOfEachGoal) {
    struct Case {
        const char* what;
        Goal goal;
        std::optional<Position> other, me;
        std::optional<Position> step;
    };
    // Near enough: 30 across and 40 down is a distance of 50, which is not beyond the 50 allowed.
    // Too far: half of 50 is 25, so the step ends at 100 + 25 = 125, on the bot's side. Too near:
    // the bot is 50 below them and wants 100, and the step ends 150 away, at 200 + 150 = 350. When
    // cornered, the way out leads below 1, so no step is given.
    const std::vector<Case> cases{
        {"follow: near enough, no step", Follow{kOther, 50}, Position{100, 100}, Position{130, 140}, std::nullopt},
        {"follow: too far, half the distance from them toward us", Follow{kOther, 50}, Position{100, 100},
         Position{400, 100}, Position{125, 100}},
        {"follow: our place unknown, to their right", Follow{kOther, 50}, Position{100, 100}, std::nullopt,
         Position{125, 100}},
        {"follow: at the edge, coordinates stay from 1", Follow{kOther, 50}, Position{1, 1}, Position{1, 1}, std::nullopt},
        {"follow: they have no place", Follow{kOther, 50}, std::nullopt, Position{400, 100}, std::nullopt},
        {"keep away: far enough, no step", KeepAway{kOther, 100}, Position{100, 100}, Position{300, 100}, std::nullopt},
        {"keep away: too near, out along the line", KeepAway{kOther, 100}, Position{200, 200}, Position{200, 250},
         Position{200, 350}},
        {"keep away: cornered, no step helps", KeepAway{kOther, 100}, Position{2, 1}, Position{1, 1}, std::nullopt},
        {"no goal", std::monostate{}, Position{100, 100}, Position{900, 900}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nextStep(c.goal, roomWithOtherAt(c.other), c.me), c.step);
    }
}

TEST(Movement, AGoalAboutSomeoneNotInTheRoomTakesNoStep) {
    // The bot is 495 away on both axes and may be only 10 away, so a step would be due if the SID
    // were found.
    EXPECT_EQ(nextStep(Follow{Sid::fromText("1 0 0 3"), 10}, roomWithOtherAt(Position{5, 5}), Position{500, 500}),
              std::nullopt);
}

// Both coordinates have to lie between 1 and 32767, the largest signed 16-bit number; one outside
// is enough to refuse the place.
TEST(Movement, MovePositionsCountFromOne) {
    EXPECT_TRUE(isMovePosition({1, 1}));
    EXPECT_TRUE(isMovePosition({32767, 32767}));
    EXPECT_FALSE(isMovePosition({0, 5}));
    EXPECT_FALSE(isMovePosition({5, 0}));
    EXPECT_FALSE(isMovePosition({-1, 5}));
    EXPECT_FALSE(isMovePosition({32768, 5}));
}

}  // namespace
}  // namespace parleybot::world
