// An event's struct as a call of the ParleyBotEvents method named after it,
// its fields the arguments in order. ParleyBotEvents::onEvent makes this
// call for an Event; the gate makes it directly for handlers that hear
// through those methods (reentrancy.h), with no Event built.
#pragma once

#include "parleybot/events.h"

namespace parleybot::control {

#define PARLEYBOT_FIELD_VIEW(name, type, doc) , e.name
#define PARLEYBOT_NAMED_CALL(id, name, doc, ...)                                 \
    inline void callNamed(ParleyBotEvents& handlers, const events::name& e) {    \
        (void)e;                                                                 \
        handlers.name(PARLEYBOT_SURFACE_LIST(PARLEYBOT_FIELD_VIEW, __VA_ARGS__)); \
    }
PARLEYBOT_EVENTS(PARLEYBOT_NAMED_CALL)
#undef PARLEYBOT_NAMED_CALL
#undef PARLEYBOT_FIELD_VIEW

inline void callNamed(ParleyBotEvents& handlers, const LoginOutcome& o) { handlers.loginDone(o); }
inline void callNamed(ParleyBotEvents& handlers, const WebFlowOutcome& o) {
    handlers.webFlowDone(o);
}

}  // namespace parleybot::control
