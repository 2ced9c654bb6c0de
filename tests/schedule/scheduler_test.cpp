// The scheduler on a virtual clock, across an offline spell.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "schedule/scheduler.h"

namespace parleybot::schedule {
namespace {

using namespace std::chrono_literals;

// Runs jobs against a time the test moves by hand, so periods and offline spells need no real
// waiting. Jobs append a word to `ran`, and the tests check its order or length. `advance` moves
// the shared `now` before it calls `runDue`, so the starting instant itself gets no pass and a job
// runs at the first step that reaches its due time.
struct SchedulerRig {
    Scheduler scheduler;
    TimePoint now{};
    std::vector<std::string> ran;

    SchedulerRig() { scheduler.setOnline(true); }
    void advance(Duration by, Duration step = 1s) {
        for (Duration gone{}; gone < by; gone += step) {
            now += step;
            scheduler.runDue(now);
        }
    }
};

TEST(Scheduler, AfterRunsOnceAndEveryOncePerPeriod) {
    SchedulerRig rig;
    rig.scheduler.after(5s, [&] { rig.ran.push_back("after"); }, rig.now);
    rig.scheduler.every(2s, [&] { rig.ran.push_back("every"); }, rig.now);
    rig.advance(6s);
    // `every` falls due at 2, 4 and 6 s, `after` at 5 s.
    EXPECT_EQ(rig.ran, (std::vector<std::string>{"every", "every", "after", "every"}));
}

TEST(Scheduler, AJobDueWhileOfflineRunsOnceWhenBack) {
    SchedulerRig rig;
    rig.scheduler.every(10s, [&] { rig.ran.push_back("every"); }, rig.now);
    rig.scheduler.after(15s, [&] { rig.ran.push_back("after"); }, rig.now);
    rig.advance(10s);
    ASSERT_EQ(rig.ran, (std::vector<std::string>{"every"}));
    rig.scheduler.setOnline(false);
    rig.advance(60s);  // five slots of `every`, and `after`, fall due offline
    EXPECT_EQ(rig.ran.size(), 1u);
    rig.scheduler.setOnline(true);
    rig.scheduler.runDue(rig.now);
    // At 70 s `after` is overdue since 15 s and `every` since 20 s, yet they run once each, in the
    // order they were added.
    EXPECT_EQ(rig.ran, (std::vector<std::string>{"every", "every", "after"}));
    // The late run was at 70 s, so the next is due at 80 s and 79 s must stay quiet.
    rig.advance(9s);
    EXPECT_EQ(rig.ran.size(), 3u) << "the period counts from the run after the offline spell";
    rig.advance(1s);
    EXPECT_EQ(rig.ran.size(), 4u);
}

TEST(Scheduler, JobsCancelAndAddJobs) {
    SchedulerRig rig;
    JobId later = 0;
    rig.scheduler.after(1s, [&] {
        rig.ran.push_back("first");
        // Both jobs are due at 1 s, so the cancel has to work on a job of the same pass.
        rig.scheduler.cancel(later);
        rig.scheduler.after(1s, [&] { rig.ran.push_back("added"); }, rig.now);
    }, rig.now);
    later = rig.scheduler.after(1s, [&] { rig.ran.push_back("cancelled"); }, rig.now);
    rig.advance(3s);
    EXPECT_EQ(rig.ran, (std::vector<std::string>{"first", "added"}));
    EXPECT_EQ(rig.scheduler.nextDue(), std::nullopt);
}

}  // namespace
}  // namespace parleybot::schedule
