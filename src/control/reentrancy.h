// The control's one rule for re-entrancy: once the session a unit arrived on
// has ended, no further handler, event or frame runs for that unit.
//
// A unit is one piece of inbound work: a chat unit or a split event of its
// arrival, a chunk of a web reply, the socket's close. A session ends when
// the chat stream ends or starts afresh (Connect, Disconnect, the close of the
// chat connection) and when the control's socket starts another connection
// (an account method).
//
// Theory of operation. The host's code runs inside the control only in an
// event's handler, a yield, a message box or a paint. Our own hosts run
// nothing in a yield; a program's own host may (a test's fake host does).
// The Gate stands between the control and the host's sink and Host, and
// counts how deep in the host's code the control is. handleUnit remembers
// the session a unit arrived on and that depth. Every way into the host's
// code answers whether the unit goes on ([[nodiscard]] bool): false once the
// unit's session ended there. The unit's code then returns at once; a step
// that ignores the answer changes nothing either, because every later event,
// yield, message box and frame of that unit checks first and does nothing.
// No exception is thrown for any of this. A session that the unit's own code
// ends (a close ends the chat session; a passy reply moves on to the chat
// server) stays the unit's: it goes on with the next one.
//
// Nested arrivals keeping stream order (control/framing_in.h) are another
// matter: there a chunk is only appended, and the outer loop cuts it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "control/session.h"
#include "parleybot/event.h"

namespace parleybot::control {

// Ends the session units arrive on (see above for who calls it).
void endSession(Session& s);

// True when the unit being handled, back at the depth of the host's code
// it is handled at, arrived on a session that has ended since.
[[nodiscard]] inline bool unitSessionEnded(const Session& s) {
    return s.unitArrivedOn && s.unitArrivedOn->depth == s.hostDepth &&
           s.unitArrivedOn->session != s.sessionsEnded;
}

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
// when that session ended from the host's code meanwhile.
template <typename Step>
bool handleUnit(Session& s, Step&& step) {
    const UnitScope unit(s);
    std::forward<Step>(step)();
    return !unitSessionEnded(s);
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

// The one way from the control into the host's code: its sink and its Host.
// Each call answers whether the unit being handled goes on.
class Gate {
public:
    Gate(Session& s, EventSink* sink, Host& host) : s_(s), sink_(sink), host_(host) {}
    void setSink(EventSink* sink) { sink_ = sink; }

    // Inline: every unit raises several, most of them to no sink at all.
    [[nodiscard]] bool raise(const Event& event) {
        if (!sink_) return !unitSessionEnded(s_);
        return enter([&] { sink_->onEvent(event); });
    }
    [[nodiscard]] bool yield(std::size_t times);
    [[nodiscard]] bool showMessage(std::string_view text);
    [[nodiscard]] bool paint();
    // A failed unit ends anyway: the rule is not checked afterwards.
    void diagnostic(std::string_view what);

private:
    template <typename Call>
    bool enter(Call&& call) {
        if (unitSessionEnded(s_)) return false;
        {
            const InHostCode inside(s_);
            std::forward<Call>(call)();
        }
        return !unitSessionEnded(s_);
    }

    Session& s_;
    EventSink* sink_;
    Host& host_;
};

// The Host the codecs yield to while composing a frame: the gate's yields.
// Composing goes on after a yield that ended the unit's session; the frame
// is then not sent (sendFrame checks).
class GateHost final : public Host {
public:
    explicit GateHost(Gate& gate) : gate_(gate) {}
    void yieldToHost(std::size_t times = 1) override { (void)gate_.yield(times); }
    void showMessage(std::string_view text) override { (void)gate_.showMessage(text); }
    void paint() override { (void)gate_.paint(); }
    void diagnostic(std::string_view what) override { gate_.diagnostic(what); }

private:
    Gate& gate_;
};

}  // namespace parleybot::control

namespace parleybot::detail {

inline bool Io::raise(const Event& event) const { return gate.raise(event); }

}  // namespace parleybot::detail
