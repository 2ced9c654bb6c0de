// The Bot's timers: the scheduler on the loop's steady clock, one asio
// timer armed for the earliest job. Offline (a failed attempt, or the
// supervisor not online when the timer fires), due jobs wait for the next
// login (Connected), where each runs once.
#include "bot/bot_impl.h"

namespace parleybot {

void Bot::Impl::online(bool on) {
    scheduler.setOnline(on);
    if (!on) return;
    scheduler.runDue(SupervisorClock::now());
    armTimer();
}

void Bot::Impl::armTimer() {
    const std::optional<TimePoint> due = scheduler.nextDue();
    if (!due) return;
    timer.expires_at(*due);
    timer.async_wait([this](const std::error_code& ec) {
        if (ec) return;  // cancelled, or re-armed
        // The supervisor's view: it knows of a drop as soon as the Runner does.
        scheduler.setOnline(runner.supervisor().state() == Supervisor::State::Online);
        scheduler.runDue(SupervisorClock::now());
        if (scheduler.online()) armTimer();
    });
}

JobId Bot::after(Duration delay, std::function<void()> job) {
    const JobId id = impl_->scheduler.after(delay, std::move(job), SupervisorClock::now());
    impl_->armTimer();
    return id;
}

JobId Bot::every(Duration period, std::function<void()> job) {
    const JobId id = impl_->scheduler.every(period, std::move(job), SupervisorClock::now());
    impl_->armTimer();
    return id;
}

void Bot::cancel(JobId job) { impl_->scheduler.cancel(job); }

}  // namespace parleybot
