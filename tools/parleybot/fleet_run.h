// A fleet run: every bot of a plan on one io_context, logged in with at
// most plan.inFlight logins under way at once, sent to its room, and (with
// talks) made to talk once everyone is in; then the outcome.
//
// Theory of operation:
// - Logging in: bots start in index order whenever fewer than inFlight are
//   connecting and, with plan.ungreeted set, fewer than that have not yet
//   been spoken to by the server (so its accept queue cannot overflow); a
//   bot that logs in is sent to its room, one that fails is closed. A sweep
//   every 100 ms fails the bots whose deadline (start plus the timeout)
//   passed before they reached their room, and draws the progress bar.
// - Talking: once every bot is in its room or failed, each bot in a room
//   talks once; what each room should hear is fixed at that moment. The
//   run ends when every talk was heard, or when none has come for the quiet
//   time (what is missing then shows in the report).
// - All bots share one Host whose yield does nothing: the loop runs every
//   other socket's handlers as soon as the current one returns, so no
//   bot's handlers ever run nested inside another's.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "fleet_plan.h"
#include "fleet_report.h"
#include "fleet_watch.h"

namespace parleybot::cli::fleet {

struct RunTimes {
    std::chrono::milliseconds timeout{30000};   // per bot, from its start to its room listing
    std::chrono::milliseconds quiet{5000};      // no talk heard for this long ends the talks
};

// Runs the plan to its end. `progress`, when given, hears the progress
// line every sweep and an empty line once the run is over; `watch`, when
// given, is told what happens (fleet_watch.h).
Outcome runFleet(const Plan& plan, RunTimes times,
                 const std::function<void(std::string_view line)>& progress = {},
                 FleetWatch* watch = nullptr);

}  // namespace parleybot::cli::fleet
