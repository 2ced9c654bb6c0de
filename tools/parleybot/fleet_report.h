// What a fleet run found, as the closing report and the progress bar show
// it, and the exit code it gives. Every bot that did not make it into its
// room is counted under the reason it failed, with the first few names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fleet_plan.h"

namespace parleybot::cli::fleet {

struct Failure {
    std::size_t bot;
    std::string reason;
};

struct Outcome {
    std::size_t loggedIn = 0;                 // bots that completed their login
    std::size_t inRoom = 0;                   // of them, those that got their room listing
    std::optional<double> secondsToLogIn;     // first connect to the last login (all bots)
    std::optional<double> secondsToRooms;     // first connect to the last room listing (all bots)
    double secondsLastLogin = 0;              // when the last login came, however many did
    std::size_t talksSent = 0;
    std::uint64_t talksExpected = 0;
    std::uint64_t talksDelivered = 0;
    std::uint64_t talksStray = 0;             // heard in a room the speaker was not in
    std::vector<Failure> failures;
    std::size_t diagnostics = 0;              // failures inside the control's socket callbacks
    std::string firstDiagnostic;
    std::uint64_t peakRssKiB = 0;
    std::uint64_t baselineRssKiB = 0;         // before the first bot
};

// Everything went as planned: every bot in its room and, with talks, every
// talk heard where it should be and nowhere else.
bool succeeded(const Plan& plan, const Outcome& outcome);

// The closing report, one fact a line ("bots logged in: 200 of 200" ...).
std::string report(const Plan& plan, const Outcome& outcome, bool embedded);

// What is going on now, for the progress bar.
struct Progress {
    std::size_t loggedIn = 0, inRoom = 0, failed = 0;
    std::uint64_t delivered = 0, expected = 0;  // expected 0: not talking yet
};
// One line of at most `width` columns, without a line end.
std::string progressLine(const Plan& plan, const Progress& now, std::size_t width = 78);

}  // namespace parleybot::cli::fleet
