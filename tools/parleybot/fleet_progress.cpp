/*
 * Counts the bots that move from connecting to entering and turns the count into a rate once a
 * second or more has passed since the last mark. Between marks show() repeats the last rate, which
 * is 0 until the first mark falls due.
 */
#include "fleet_progress.h"

#include <cstdio>

namespace parleybot::cli::fleet {

namespace {
constexpr std::chrono::seconds kPlainEvery{1};
}  // namespace

void FleetProgress::changed(const FleetBot& bot, BotState from) {
    if (bot.state() == BotState::entering && from == BotState::connecting) countLogin();
}

std::string FleetProgress::withRate(std::string_view line) const {
    char rate[48];
    std::snprintf(rate, sizeof rate, ", %.0f logins/s", perSecond_);
    return std::string(line) + rate;
}

void FleetProgress::show(std::string_view line, Clock::time_point now) {
    if (mark_ == Clock::time_point{}) mark_ = now;
    const bool markDue = now - mark_ >= kPlainEvery;
    if (markDue) {
        // Divides by the time really elapsed, so a late call does not inflate the rate: 300 logins
        // over 1.5 s give 200.
        perSecond_ = static_cast<double>(loggedIn_ - loggedInAtMark_) /
                     std::chrono::duration<double>(now - mark_).count();
        loggedInAtMark_ = loggedIn_;
        mark_ = now;
    }
    if (terminal_) {
        // Written piece by piece: GCC 12 warns falsely (-Wrestrict) on "\r" + string.
        out_ << '\r';
        if (!line.empty()) out_ << withRate(line);
        out_ << "\033[K" << std::flush;
    } else if (!line.empty() && (markDue || !shown_)) {
        out_ << withRate(line) << '\n' << std::flush;
        shown_ = true;
    }
}

}  // namespace parleybot::cli::fleet
