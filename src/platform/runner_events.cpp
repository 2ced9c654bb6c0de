// Passing every event of the bot on to the program's sink. The supervisor
// hears of a login's and a web flow's outcome before the program does, so a
// handler that sends through the Runner already finds the session online;
// each inbound unit counts as something received.
#include "platform/runner_events.h"

#include "overloaded.h"

namespace parleybot::detail {

void RunnerEvents::before(const Event& event) {
    const auto received = [this] {
        if (onReceived) onReceived();
    };
    std::visit(Overloaded{
                   [&](const LoginOutcome& login) {
                       if (onLogin) onLogin(login);
                   },
                   [&](const WebFlowOutcome& flow) {
                       if (onWebFlow) onWebFlow(flow);
                   },
                   // Raised on every completed login, so it tells the supervisor as
                   // much as a logged-in outcome does (whichever comes first counts).
                   [&](const events::Connected& e) {
                       if (onLogin) onLogin(LoginOutcome{true, e.sID, e.userName});
                   },
                   [&](const events::Changestatus&) {
                       if (onStatusChanged) onStatusChanged();
                   },
                   [&](const events::cmdIn& e) {
                       received();
                       if (onUnit) onUnit(e.incomingdata);
                   },
                   [&](const events::cmdSplitgotLength& e) {
                       if (onFrameAnnounced) onFrameAnnounced(e.length);
                   },
                   [&](const events::cmdSplitin&) { received(); },
                   [&](const events::cmdSplitProgress&) { received(); },
                   [](const auto&) {},
               },
               event);
}

void RunnerEvents::onEvent(const Event& event) {
    const PostedWork::Hold hold(posted);
    if (tap) tap(event);
    before(event);
    if (program) program->onEvent(event);
}

}  // namespace parleybot::detail
