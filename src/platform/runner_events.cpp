// Forwarding every event of the bot to the program's sink. The supervisor
// hears of a login's and a web flow's outcome before the program does, so a
// handler that sends through the Runner already finds the session online;
// each inbound unit counts as something received.
#include "platform/runner_events.h"

#include <type_traits>

namespace parleybot::detail {

namespace {
// The last text argument of an event (Connected's SID), or empty.
template <class... A>
std::string_view lastText(const A&... args) {
    std::string_view last;
    ((void)[&] {
        if constexpr (std::is_convertible_v<const A&, std::string_view>) last = args;
    }(), ...);
    return last;
}
// The last whole-number argument of an event (cmdSplitgotLength's length), or 0.
template <class... A>
std::int32_t lastNumber(const A&... args) {
    std::int32_t last = 0;
    ((void)[&] {
        if constexpr (std::is_integral_v<A> && !std::is_same_v<A, bool>)
            last = static_cast<std::int32_t>(args);
    }(), ...);
    return last;
}
}  // namespace

void RunnerEvents::before(DispatchId id, std::string_view last, std::int32_t number) {
    switch (id) {
    case DispatchId::Connected:
        // Raised on every completed login, so it tells the supervisor as
        // much as a logged-in outcome does (whichever comes first counts).
        if (onLogin) {
            LoginOutcome outcome;
            outcome.loggedIn = true;
            outcome.sid = last;
            onLogin(outcome);
        }
        break;
    case DispatchId::Changestatus:
        if (onStatusChanged) onStatusChanged();
        break;
    case DispatchId::cmdIn:
        if (onReceived) onReceived();
        if (onUnit) onUnit(last);
        break;
    case DispatchId::cmdSplitgotLength:
        if (onFrameAnnounced) onFrameAnnounced(number);
        break;
    case DispatchId::cmdSplitin:
    case DispatchId::cmdSplitProgress:
        if (onReceived) onReceived();
        break;
    default:
        break;
    }
}

#define PARLEYBOT_RUNNER_PARAM(name, type, doc) , surface::EventParam<surface::Type::type> name
#define PARLEYBOT_RUNNER_NAME(name, type, doc) , name
#define PARLEYBOT_RUNNER_METHOD(id, name, doc, ...)                                         \
    void RunnerEvents::name(PARLEYBOT_SURFACE_LIST(PARLEYBOT_RUNNER_PARAM, __VA_ARGS__)) { \
        before(DispatchId::name, lastText(PARLEYBOT_SURFACE_LIST(PARLEYBOT_RUNNER_NAME, __VA_ARGS__)), \
               lastNumber(PARLEYBOT_SURFACE_LIST(PARLEYBOT_RUNNER_NAME, __VA_ARGS__)));            \
        if (program) program->name(PARLEYBOT_SURFACE_LIST(PARLEYBOT_RUNNER_NAME, __VA_ARGS__)); \
    }
PARLEYBOT_EVENTS(PARLEYBOT_RUNNER_METHOD)
#undef PARLEYBOT_RUNNER_METHOD
#undef PARLEYBOT_RUNNER_NAME
#undef PARLEYBOT_RUNNER_PARAM

void RunnerEvents::loginDone(const LoginOutcome& outcome) {
    if (onLogin) onLogin(outcome);
    if (program) program->loginDone(outcome);
}
void RunnerEvents::webFlowDone(const WebFlowOutcome& outcome) {
    if (onWebFlow) onWebFlow(outcome);
    if (program) program->webFlowDone(outcome);
}

}  // namespace parleybot::detail
