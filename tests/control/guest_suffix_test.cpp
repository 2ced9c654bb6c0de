// The process's one guest-suffix generator: shared by every control, seeded
// only through seedGuestNames, and drawn from under a lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "control/guest_suffix.h"
#include "control_rig.h"
#include "parleybot/guest_names.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

std::string guestName(BotRig<>& rig) {
    rig.bot.Connect("chat.test", 7000, "visitor", "", "", {}, {}, {}, {}, {}, 0, true);
    return rig.credentials().loginName;
}

std::vector<std::string> draws(std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(control::drawGuestSuffix());
    return out;
}

}  // namespace

// Two controls draw from one sequence: the second guest of the process gets
// the second draw, whichever control logs it in.
TEST(GuestSuffix, EveryControlOfTheProcessDrawsFromOneSequence) {
    seedGuestNames(7);
    const std::vector<std::string> sequence = draws(2);
    ASSERT_NE(sequence[0], sequence[1]);
    seedGuestNames(7);
    BotRig<> first, second;
    EXPECT_EQ(guestName(first), "visitor" + sequence[0]);
    EXPECT_EQ(guestName(second), "visitor" + sequence[1]);
}

// Draws on several threads take one step of the sequence each: together they
// are the draws of one thread, none lost or repeated by a race.
TEST(GuestSuffix, DrawsOnSeveralThreadsEachTakeOneStep) {
    constexpr std::size_t kThreads = 4, kEach = 250;
    seedGuestNames(2024);
    std::vector<std::string> expected = draws(kThreads * kEach);
    seedGuestNames(2024);
    std::vector<std::vector<std::string>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { drawn[t] = draws(kEach); });
    for (auto& t : threads) t.join();
    std::vector<std::string> all;
    for (const auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}
