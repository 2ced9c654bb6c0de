// The default reconnect strategy: ceilings, jitter, the attempt limit.
#include <gtest/gtest.h>

#include <algorithm>

#include "parleybot/errors.h"
#include "policy_rig.h"

namespace parleybot::testing {
namespace {

// Checks how long the reconnect strategy waits after a given number of consecutive failures.
// `ceiling` gives the upper bound for that count, `delayAfter` draws a delay beneath it or returns
// nothing once the attempt limit is reached. The helpers build settings from a base, a cap, a
// limit and a seed; fixing the seed makes the random draws repeat from run to run.
BackoffSettings backoff(Duration base, Duration cap, int maxAttempts = 0,
                        std::optional<std::uint64_t> seed = std::nullopt) {
    BackoffSettings s;
    s.base = base;
    s.cap = cap;
    s.maxAttempts = maxAttempts;
    s.seed = seed;
    return s;
}
BackoffSettings seeded(std::uint64_t seed, int maxAttempts = 0) { return backoff(1s, 60s, maxAttempts, seed); }

TEST(ExponentialBackoff, TheCeilingDoublesFromTheBaseUpToTheCap) {
    const ExponentialBackoff defaults;
    // The bound is the base times 2^(failures - 1), cut at the cap: the seventh would be 64 s and
    // becomes 60 s. The last two rows make sure that huge counts do not overflow while doubling.
    const std::vector<std::pair<int, Duration>> expected{
        {1, 1s}, {2, 2s}, {3, 4s}, {4, 8s}, {5, 16s}, {6, 32s}, {7, 60s}, {8, 60s}, {1000, 60s},
        {std::numeric_limits<int>::max(), 60s}};
    for (const auto& [failures, ceiling] : expected) {
        SCOPED_TRACE(failures);
        EXPECT_EQ(defaults.ceiling(failures), ceiling);
    }
    const ExponentialBackoff odd(backoff(300ms, 1000ms));
    // 300 ms doubles to 600 ms, then 1200 ms is cut to 1000 ms.
    EXPECT_EQ(odd.ceiling(2), 600ms);
    EXPECT_EQ(odd.ceiling(3), 1000ms);
    const ExponentialBackoff capBelowBase(backoff(5s, 2s));
    // The cap wins even over the base, from the first failure on.
    EXPECT_EQ(capBelowBase.ceiling(1), 2s);
}

// Full jitter: every delay lies in [0, ceiling], and the draws spread over
// the range instead of clustering at one end.
TEST(ExponentialBackoff, DelaysAreJitteredOverTheirWholeRange) {
    ExponentialBackoff backoff(seeded(42));
    for (int failures = 1; failures <= 9; ++failures) {
        SCOPED_TRACE(failures);
        const Duration ceiling = backoff.ceiling(failures);
        // Starting at the opposite ends lets the first draw set both extremes.
        Duration low = ceiling, high{0};
        for (int draw = 0; draw < 400; ++draw) {
            const auto d = backoff.delayAfter(failures);
            ASSERT_TRUE(d);
            ASSERT_GE(*d, 0ms);
            ASSERT_LE(*d, ceiling);
            low = std::min(low, *d);
            high = std::max(high, *d);
        }
        // For 1 s this asks for a draw below 100 ms and one above 900 ms. With 400 even draws,
        // missing a tenth of the range has a chance of about 0.9^400, practically zero.
        EXPECT_LT(low, ceiling / 10);
        EXPECT_GT(high, ceiling * 9 / 10);
    }
}

TEST(ExponentialBackoff, TheSameSeedGivesTheSameSchedule) {
    ExponentialBackoff a(seeded(9)), b(seeded(9)), c(seeded(10));
    std::vector<Duration> da, db, dc;
    for (int k = 1; k <= 12; ++k) {
        // No attempt limit is set, so there is always a delay to dereference.
        da.push_back(*a.delayAfter(k));
        db.push_back(*b.delayAfter(k));
        dc.push_back(*c.delayAfter(k));
    }
    EXPECT_EQ(da, db);
    EXPECT_NE(da, dc);
}

TEST(ExponentialBackoff, TheAttemptLimitEndsTheRetries) {
    ExponentialBackoff limited(seeded(1, 3));
    EXPECT_TRUE(limited.delayAfter(1));
    EXPECT_TRUE(limited.delayAfter(2));
    // A limit of 3 counts the first attempt: failures 1 and 2 earn a retry, the third ends it.
    EXPECT_FALSE(limited.delayAfter(3));
    EXPECT_FALSE(limited.delayAfter(4));
    // A limit of 0, the helper's default, means no limit.
    ExponentialBackoff unlimited(seeded(1));
    EXPECT_TRUE(unlimited.delayAfter(100000));
}

TEST(ExponentialBackoff, NegativeSettingsAreRefused) {
    EXPECT_THROW(ExponentialBackoff(backoff(-1s, 60s)), InvalidArgument);
    EXPECT_THROW(ExponentialBackoff(backoff(1s, -1s)), InvalidArgument);
    // -1 is refused as well and is not another way to say unlimited.
    EXPECT_THROW(ExponentialBackoff(backoff(1s, 60s, -1)), InvalidArgument);
}

}  // namespace
}  // namespace parleybot::testing
