// Passing every event of the bot on to the program's sink. The supervisor
// hears of a login's and a web flow's outcome before the program does, so a
// handler that sends through the Runner already finds the session online;
// each inbound unit counts as something received.
#include "platform/runner_events.h"

namespace parleybot::detail {

void RunnerEvents::before(const Event& event) {
    if (const auto* login = std::get_if<LoginOutcome>(&event)) {
        if (onLogin) onLogin(*login);
    } else if (const auto* flow = std::get_if<WebFlowOutcome>(&event)) {
        if (onWebFlow) onWebFlow(*flow);
    } else if (const auto* connected = std::get_if<events::Connected>(&event)) {
        // Raised on every completed login, so it tells the supervisor as
        // much as a logged-in outcome does (whichever comes first counts).
        if (onLogin) onLogin(LoginOutcome{true, connected->sID, connected->userName});
    } else if (std::holds_alternative<events::cmdIn>(event) ||
               std::holds_alternative<events::cmdSplitin>(event) ||
               std::holds_alternative<events::cmdSplitProgress>(event)) {
        if (onReceived) onReceived();
    }
}

void RunnerEvents::onEvent(const Event& event) {
    const PostedWork::Hold hold(posted);
    before(event);
    if (program) program->onEvent(event);
}

}  // namespace parleybot::detail
