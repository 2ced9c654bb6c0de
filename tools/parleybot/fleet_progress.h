// The progress of `parleybot fleet` on stdout: on a terminal one line that
// rewrites itself every sweep; elsewhere (a pipe, a file, CI's log) a plain
// line a second at most, so a log holds the run's course without the
// terminal's control bytes. Each line gives the logins a second, from the
// bots' changes of state it watches.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "fleet_watch.h"

namespace parleybot::cli::fleet {

class FleetProgress : public FleetWatch {
public:
    using Clock = std::chrono::steady_clock;
    FleetProgress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

    void changed(const FleetBot& bot, BotState from) override;
    void countLogin() { ++loggedIn_; }
    // The run's progress line ("" once the run is over), at `now`.
    void show(std::string_view line, Clock::time_point now = Clock::now());

    // The line with the rate appended.
    std::string withRate(std::string_view line) const;

private:
    std::ostream& out_;
    bool terminal_;
    std::size_t loggedIn_ = 0;
    std::size_t loggedInAtMark_ = 0;
    Clock::time_point mark_{};
    double perSecond_ = 0;
    bool shown_ = false;
};

}  // namespace parleybot::cli::fleet
