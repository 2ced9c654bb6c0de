/*
 * Keeps jobs in a map by id and, when the driver calls runDue, runs those whose time has come, in
 * the order they were added.
 */
#include "schedule/scheduler.h"

#include <vector>

namespace parleybot::schedule {

JobId Scheduler::add(Job job) {
    const JobId id = next_++;
    jobs_.emplace(id, std::move(job));
    return id;
}

JobId Scheduler::after(Duration delay, std::function<void()> job, TimePoint now) {
    return add(Job{now + delay, std::nullopt, std::move(job)});
}

JobId Scheduler::every(Duration period, std::function<void()> job, TimePoint now) {
    // A period of zero or less would never move the due time forward.
    if (period <= Duration::zero()) period = Duration(1);
    return add(Job{now + period, period, std::move(job)});
}

void Scheduler::cancel(JobId id) { jobs_.erase(id); }

void Scheduler::runDue(TimePoint now) {
    if (!online_) return;
    // Ids are collected first because jobs may change the map; one added meanwhile waits for the
    // next call.
    std::vector<JobId> due;
    for (const auto& [id, job] : jobs_) {
        if (job.due <= now) due.push_back(id);
    }
    for (JobId id : due) {
        auto it = jobs_.find(id);
        if (it == jobs_.end()) continue;  // cancelled by a job that ran before it
        // Copied, since a job that cancels itself would destroy the function while it runs.
        std::function<void()> run = it->second.run;
        if (it->second.period) {
            Job& job = it->second;
            job.due += *job.period;
            // Due at 10 with period 10 and now 35: 20 has passed too, so the next run is at 45.
            if (job.due <= now) job.due = now + *job.period;  // missed slots are not made up
        } else {
            jobs_.erase(it);
        }
        run();
    }
}

std::optional<TimePoint> Scheduler::nextDue() const {
    std::optional<TimePoint> first;
    for (const auto& [id, job] : jobs_) {
        if (!first || job.due < *first) first = job.due;
    }
    return first;
}

}  // namespace parleybot::schedule
