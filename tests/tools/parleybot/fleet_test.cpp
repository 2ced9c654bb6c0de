// The fleet's plan and its bots' transitions, without a socket: names that
// keep every bot apart, rooms dealt in turn, the talks a room should hear,
// the talk texts read back, and the states a bot cannot leave.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "parleybot/fleet_bot.h"
#include "parleybot/fleet_plan.h"

namespace parleybot::cli::fleet {
namespace {

// Leaving rooms at 0 hands the choice to roomCount, which then works it out from the count alone.
Plan planOf(std::size_t count, std::size_t rooms = 0) {
    Plan p;
    p.count = count;
    p.rooms = rooms;
    return p;
}

TEST(FleetPlan, BaseNamesAreDistinctOfOneWidthAndFitTheLoginName) {
    for (std::size_t count : {1u, 9u, 10u, 1000u, 10001u}) {
        const Plan plan = planOf(count);
        std::set<std::string> names;
        for (std::size_t i = 0; i < count; ++i) names.insert(baseName(plan, i));
        // The set drops duplicates, so a size below count means two bots would log in under one
        // name.
        EXPECT_EQ(names.size(), count) << count;
        EXPECT_EQ(names.begin()->size(), names.rbegin()->size()) << count;
    }
    // The padding follows the highest index, not the count: 10000 bots end at 9999, so 42 gets
    // four digits, while one bot more reaches 10000 and needs five.
    EXPECT_EQ(baseName(planOf(10000), 42), "fleet0042");
    EXPECT_EQ(baseName(planOf(10001), 42), "fleet00042");
}

TEST(FleetPlan, RoomsHoldAHundredByDefaultAndAreDealtInTurn) {
    // With rooms at 0, 101 bots at a hundred a room need 2. A number asked for is kept up to the
    // bot count, so 5 bots asking for 9 rooms get 5 and no room stands empty.
    struct Case {
        std::size_t count, rooms, expected;
    } cases[] = {{1, 0, 1}, {100, 0, 1}, {101, 0, 2}, {10000, 0, 100}, {5, 9, 5}, {200, 3, 3}};
    for (const Case& c : cases) EXPECT_EQ(roomCount(planOf(c.count, c.rooms)), c.expected) << c.count;
    const Plan plan = planOf(200, 3);
    std::vector<std::size_t> sizes(3);
    // roomOf's result indexes sizes directly, so it must stay below the room count of 3.
    for (std::size_t i = 0; i < plan.count; ++i) ++sizes[roomOf(plan, i)];
    // 200 is 3 * 66 + 2, and the two left over go to the first two rooms.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{67, 67, 66}));
    EXPECT_NE(roomUrl(0), roomUrl(1));
}

TEST(FleetPlan, ARoomHearsEachTalkOnceAtEveryOtherBot) {
    EXPECT_EQ(expectedDeliveries({}), 0u);
    EXPECT_EQ(expectedDeliveries({{0, 0}, {1, 1}}), 0u);  // nobody else to hear it
    EXPECT_EQ(expectedDeliveries({{100, 100}}), 9900u);
    // Each talk counts once per bot other than its speaker: 40 talks reach 99 bots each, and 3
    // talks reach 2 each, which adds the 6.
    EXPECT_EQ(expectedDeliveries({{100, 40}, {3, 3}}), 40u * 99 + 6);
    std::vector<RoomTalks> crowd(100, RoomTalks{100, 100});
    EXPECT_EQ(expectedDeliveries(crowd), 990000u);
}

TEST(FleetPlan, TalkTextsNameTheirSpeakerAndNothingElseDoes) {
    for (std::size_t bot : {0u, 7u, 9999u}) EXPECT_EQ(talkFrom(talkText(bot)), bot);
    // A bare prefix, a trailing blank, a sign or a number too big for an index must all give
    // nullopt, never a bot number cut or wrapped from the text.
    for (const char* other : {"", "fleet talk ", "fleet talk x", "fleet talk 12 ", "Hello, fleet0001!",
                              "fleet talk -1", "fleet talk 99999999999999999999999"})
        EXPECT_EQ(talkFrom(other), std::nullopt) << other;
}

TEST(FleetBotStates, ABotGoesOnlyForwardAndAFailedBotStaysFailed) {
    using S = BotState;
    using E = BotEvent;
    EXPECT_EQ(transition(S::waiting, E::started), S::connecting);
    EXPECT_EQ(transition(S::connecting, E::loggedIn), S::entering);
    EXPECT_EQ(transition(S::entering, E::roomEntered), S::inRoom);
    for (E e : {E::closed, E::refused, E::timedOut}) EXPECT_EQ(transition(S::connecting, e), S::failed);
    EXPECT_EQ(transition(S::inRoom, E::closed), S::failed);
    // A second listing, a late deadline, anything after a failure: no change.
    EXPECT_EQ(transition(S::inRoom, E::roomEntered), std::nullopt);
    EXPECT_EQ(transition(S::inRoom, E::timedOut), std::nullopt);
    // A bot that has not started has no connection to lose, so a close leaves it waiting.
    EXPECT_EQ(transition(S::waiting, E::closed), std::nullopt);
    // Even started is ignored here: no event leads out of failed.
    for (E e : {E::started, E::loggedIn, E::roomEntered, E::closed, E::refused, E::timedOut})
        EXPECT_EQ(transition(S::failed, e), std::nullopt);
}

}  // namespace
}  // namespace parleybot::cli::fleet
