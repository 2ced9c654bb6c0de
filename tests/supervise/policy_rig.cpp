// Actions as lines, for the tests of the supervisor.
#include "policy_rig.h"

#include "overloaded.h"

namespace parleybot::testing {

namespace {
// Turns each supervisor action into one line of text, so that a test can compare a whole sequence
// of actions with a list of strings. `line` picks the format by the action's type and uses the two
// helpers for call lists and end reasons. The tests match these lines exactly, so changing a word
// or a space here breaks their expectations.
std::string joined(const std::vector<std::string>& calls) {
    std::string out;
    // The comma goes before every call but the first; an empty list gives an empty string.
    for (const auto& c : calls) out += (out.empty() ? "" : ",") + c;
    return out;
}

std::string endName(supervise::EndReason r) {
    using enum supervise::EndReason;
    // There is no default case, so a compiler can warn when a new reason has no name here.
    switch (r) {
        case Stopped: return "Stopped";
        case LoginRefused: return "LoginRefused";
        case PasswordRefused: return "PasswordRefused";
        case GaveUp: return "GaveUp";
        case CannotConnect: return "CannotConnect";
    }
    return "?";
}
}  // namespace

std::string line(const supervise::Action& action) {
    namespace sv = supervise;
    // `std::visit` needs a match for every alternative, so a new action type does not compile
    // until it gets a line.
    return std::visit(
        Overloaded{
            [](const sv::FetchPassy& a) { return "FetchPassy " + std::to_string(a.attempt); },
            [](const sv::Connect& a) { return "Connect " + std::to_string(a.attempt); },
            [](const sv::Close& a) { return "Close: " + a.reason; },
            [](const sv::Send& a) { return "Send " + std::to_string(a.id) + " " + a.call; },
            [](const sv::Retry& a) {
                return "Retry " + std::to_string(a.attempt) + " in " +
                       std::to_string(a.delay.count()) + " ms: " + a.reason;
            },
            [](const sv::BackOnline& a) {
                // The plural is fixed, so a single attempt reads "1 attempts".
                return "BackOnline after " + std::to_string(a.attempts) + " attempts, " +
                       std::to_string(a.offline.count()) + " ms";
            },
            [](const sv::Dropped& a) {
                // Any reason other than `Expired` prints as "Dropped".
                return std::string(a.reason == sv::DropReason::Expired ? "Expired " : "Dropped ") +
                       joined(a.calls);
            },
            [](const sv::End& a) { return "End " + endName(a.reason) + ": " + a.text; },
        },
        action);
}

}  // namespace parleybot::testing
