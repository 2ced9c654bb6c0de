// Jobs at a time: after(d, fn) runs once, every(d, fn) again and again.
// Sans-I/O: the driver says what time it is and whether the bot is online,
// and asks when the next job falls due.
//
// Jobs do not run while the bot is offline. A job that fell due while
// offline runs once when the bot is back, however many of its slots were
// missed; a repeating job then counts its period from that run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "parleybot/supervisor.h"

namespace parleybot::schedule {

using JobId = std::uint64_t;

class Scheduler {
public:
    JobId after(Duration delay, std::function<void()> job, TimePoint now);
    JobId every(Duration period, std::function<void()> job, TimePoint now);
    void cancel(JobId id);

    /// Runs every job due at `now`, if online; a job may add or cancel jobs.
    void runDue(TimePoint now);
    void setOnline(bool online) { online_ = online; }
    bool online() const { return online_; }
    /// When the earliest job falls due; nullopt with none.
    std::optional<TimePoint> nextDue() const;
    std::size_t size() const { return jobs_.size(); }

private:
    struct Job {
        TimePoint due;
        std::optional<Duration> period;
        std::function<void()> run;
    };
    JobId add(Job job);

    std::map<JobId, Job> jobs_;
    JobId next_ = 1;
    bool online_ = false;
};

}  // namespace parleybot::schedule
