// The control's one rule for re-entrancy: once the session a unit arrived on
// has ended, no further handler or event runs for that unit.
//
// A unit is one piece of inbound work: a chat unit or a split event of its
// arrival, a chunk of a web reply, the socket's close. A session ends when
// the chat stream ends or starts afresh (Connect, Disconnect, the close of the
// chat connection) and when the control's socket starts another connection
// (an account method).
//
// The host's code runs inside the control only in an event's handler, a
// yield, a message box, a paint or a diagnostic. UnitEvents and UnitHost
// stand between the control and the host's sink and Host, and count how deep
// in the host's code the control is. handleUnit remembers the session a unit
// arrived on and that depth. When the host's code returns to a unit whose
// session ended meanwhile, the gate throws UnitAbandoned, which unwinds the
// rest of that unit up to its handleUnit: nothing of it runs afterwards, no
// handler, no event, no frame. A session that the unit's own code ends (a
// close ends the chat session; a passy reply moves on to the chat server)
// stays the unit's: it goes on with the next one.
//
// Nested arrivals keeping stream order (Session::arrivalActive) are another
// matter: there a chunk is only appended, and the outer loop cuts it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "control/session.h"

namespace parleybot::control {

// Thrown at the point a unit's session is found ended; caught by handleUnit
// only. Not a std::exception, so no failure report mistakes it for one.
struct UnitAbandoned {};

// Ends the session units arrive on (see above for who calls it).
void endSession(Session& s);

// True when the unit being handled, back at the depth of the host's code
// it is handled at, arrived on a session that has ended since.
bool unitSessionEnded(const Session& s);
// Throws UnitAbandoned when unitSessionEnded.
void requireUnitSession(const Session& s);

// For as long as it lives, a unit of the session now current is handled.
class UnitScope {
public:
    explicit UnitScope(Session& s) : s_(s), outer_(s.unitArrivedOn) {
        s_.unitArrivedOn = Session::UnitMark{s.sessionsEnded, s.hostDepth};
    }
    ~UnitScope() { s_.unitArrivedOn = outer_; }
    UnitScope(const UnitScope&) = delete;
    UnitScope& operator=(const UnitScope&) = delete;

private:
    Session& s_;
    std::optional<Session::UnitMark> outer_;
};

// Runs step as the handling of one unit of the session now current. False
// when that session ended from the host's code and the step was cut short.
template <typename Step>
bool handleUnit(Session& s, Step&& step) {
    const UnitScope unit(s);
    try {
        std::forward<Step>(step)();
    } catch (const UnitAbandoned&) {
        return false;
    }
    return true;
}

// For as long as it lives, the control is inside the host's code.
class InHostCode {
public:
    explicit InHostCode(Session& s) : s_(s) { ++s_.hostDepth; }
    ~InHostCode() { --s_.hostDepth; }
    InHostCode(const InHostCode&) = delete;
    InHostCode& operator=(const InHostCode&) = delete;

private:
    Session& s_;
};

// The sink the control raises events on: forwards each to the host's sink
// (or to none) and keeps the rule around the handler.
class UnitEvents final : public ParleyBotEvents {
public:
    UnitEvents(Session& s, ParleyBotEvents* sink) : s_(s), sink_(sink ? sink : &silent_) {}
    void setSink(ParleyBotEvents* sink) { sink_ = sink ? sink : &silent_; }
    ParleyBotEvents& sink() const { return *sink_; }

#define PARLEYBOT_UNIT_PARAM(name, type, doc) , surface::EventParam<surface::Type::type> name
#define PARLEYBOT_UNIT_ARG(name, type, doc) , name
#define PARLEYBOT_UNIT_METHOD(id, name, doc, ...)                                            \
    void name(PARLEYBOT_SURFACE_LIST(PARLEYBOT_UNIT_PARAM, __VA_ARGS__)) override {           \
        raise([&](ParleyBotEvents& e) { e.name(PARLEYBOT_SURFACE_LIST(PARLEYBOT_UNIT_ARG, __VA_ARGS__)); }); \
    }
    PARLEYBOT_EVENTS(PARLEYBOT_UNIT_METHOD)
#undef PARLEYBOT_UNIT_METHOD
#undef PARLEYBOT_UNIT_ARG
#undef PARLEYBOT_UNIT_PARAM

    void loginDone(const LoginOutcome& o) override {
        raise([&](ParleyBotEvents& e) { e.loginDone(o); });
    }
    void webFlowDone(const WebFlowOutcome& o) override {
        raise([&](ParleyBotEvents& e) { e.webFlowDone(o); });
    }

private:
    template <typename Handler>
    void raise(Handler&& handler) {
        requireUnitSession(s_);
        {
            const InHostCode inside(s_);
            std::forward<Handler>(handler)(*sink_);
        }
        requireUnitSession(s_);
    }

    Session& s_;
    ParleyBotEvents silent_;
    ParleyBotEvents* sink_;
};

// The Host the control yields to: forwards to the host program's and keeps
// the rule around what runs there.
class UnitHost final : public Host {
public:
    UnitHost(Session& s, Host& host) : s_(s), host_(host) {}

    void yieldToHost(std::size_t times = 1) override;
    void showMessage(std::string_view text) override;
    void paint() override;
    // A failed unit ends anyway: the rule is not checked afterwards.
    void diagnostic(std::string_view what) override;

private:
    Session& s_;
    Host& host_;
};

}  // namespace parleybot::control
