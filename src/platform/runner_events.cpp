// Forwarding every event of the bot to the program's sink. The supervisor
// hears of a login's and a web flow's outcome before the program does, so a
// handler that sends through the Runner already finds the session online;
// each inbound unit counts as something received.
#include "platform/runner_events.h"

namespace parleybot::detail {

#define PARLEYBOT_FORWARD(call) \
    if (program) program->call

// Connected is raised on every completed login, so it tells the supervisor
// as much as a logged-in outcome does (whichever comes first counts).
void RunnerEvents::Connected(Text a, Text b, Text c, Text d) {
    if (onLogin) {
        LoginOutcome outcome;
        outcome.loggedIn = true;
        outcome.sid = d;
        onLogin(outcome);
    }
    PARLEYBOT_FORWARD(Connected(a, b, c, d));
}
void RunnerEvents::AccountPassword(Text a, Text b, Text c) { PARLEYBOT_FORWARD(AccountPassword(a, b, c)); }
void RunnerEvents::accountSignedUp(Text a, Text b) { PARLEYBOT_FORWARD(accountSignedUp(a, b)); }
void RunnerEvents::Changestatus() { PARLEYBOT_FORWARD(Changestatus()); }
void RunnerEvents::palUserOnline(Text a, Text b) { PARLEYBOT_FORWARD(palUserOnline(a, b)); }
void RunnerEvents::palUserOffline(Text a, Text b) { PARLEYBOT_FORWARD(palUserOffline(a, b)); }
void RunnerEvents::serverAdvert(Text a, Text b, Text c, Text d, Text e) {
    PARLEYBOT_FORWARD(serverAdvert(a, b, c, d, e));
}
void RunnerEvents::roomChange(Text a, Text b, Text c, Text d, Text e, bool f, Text g, std::int16_t h,
                              Text i, Text j) {
    PARLEYBOT_FORWARD(roomChange(a, b, c, d, e, f, g, h, i, j));
}
void RunnerEvents::roomExiting(Text a, Text b) { PARLEYBOT_FORWARD(roomExiting(a, b)); }
void RunnerEvents::grpHookStart(Text a, Text b, std::int16_t c, Text d) {
    PARLEYBOT_FORWARD(grpHookStart(a, b, c, d));
}
void RunnerEvents::grpHookEnd(Text a) { PARLEYBOT_FORWARD(grpHookEnd(a)); }
void RunnerEvents::grpStarted(Text a, Text b, const Group& c) { PARLEYBOT_FORWARD(grpStarted(a, b, c)); }
void RunnerEvents::actMovement(Text a, Text b, Text c) { PARLEYBOT_FORWARD(actMovement(a, b, c)); }
void RunnerEvents::actTalking(Text a, Text b, Text c, Text d) { PARLEYBOT_FORWARD(actTalking(a, b, c, d)); }
void RunnerEvents::idMoreinforequest(Text a, Text b) { PARLEYBOT_FORWARD(idMoreinforequest(a, b)); }
void RunnerEvents::idsIDInfoReturn(Text a) { PARLEYBOT_FORWARD(idsIDInfoReturn(a)); }
void RunnerEvents::idFounduser(std::int16_t a, std::int16_t b, const LocatedUser& c) {
    PARLEYBOT_FORWARD(idFounduser(a, b, c));
}
void RunnerEvents::idChange(Text a, Text b, Text c, Text d) { PARLEYBOT_FORWARD(idChange(a, b, c, d)); }
void RunnerEvents::idAVloaded(Text a, std::int16_t b, Text c) { PARLEYBOT_FORWARD(idAVloaded(a, b, c)); }
void RunnerEvents::idParamChange(Text a, Text b) { PARLEYBOT_FORWARD(idParamChange(a, b)); }
void RunnerEvents::infoAVLoaded(Text a, Text b) { PARLEYBOT_FORWARD(infoAVLoaded(a, b)); }
void RunnerEvents::usrIM(Text a, Text b, Text c, Text d, std::int16_t e, Text f, Text g) {
    PARLEYBOT_FORWARD(usrIM(a, b, c, d, e, f, g));
}
void RunnerEvents::usrEnterance(const Entity& a) { PARLEYBOT_FORWARD(usrEnterance(a)); }
void RunnerEvents::cmdIn(Text a) {
    if (onReceived) onReceived();
    PARLEYBOT_FORWARD(cmdIn(a));
}
void RunnerEvents::cmdSplitin(Text a, Text b) {
    if (onReceived) onReceived();
    PARLEYBOT_FORWARD(cmdSplitin(a, b));
}
void RunnerEvents::cmdSplitgotLength(std::int32_t a) { PARLEYBOT_FORWARD(cmdSplitgotLength(a)); }
void RunnerEvents::cmdSplitProgress(std::int32_t a, std::int32_t b) {
    if (onReceived) onReceived();
    PARLEYBOT_FORWARD(cmdSplitProgress(a, b));
}
void RunnerEvents::loginDone(const LoginOutcome& outcome) {
    if (onLogin) onLogin(outcome);
    PARLEYBOT_FORWARD(loginDone(outcome));
}
void RunnerEvents::webFlowDone(const WebFlowOutcome& outcome) {
    if (onWebFlow) onWebFlow(outcome);
    PARLEYBOT_FORWARD(webFlowDone(outcome));
}

#undef PARLEYBOT_FORWARD

}  // namespace parleybot::detail
