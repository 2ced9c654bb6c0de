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
// counts how deep in the host's code the control is. Gate::handle remembers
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
#include <cstdint>
#include <string_view>
#include <utility>

#include "control/heard_events.h"
#include "control/named_calls.h"
#include "parleybot/event.h"
#include "parleybot/host.h"

namespace parleybot::control {

// The one way from the control into the host's code: its sink and its Host.
// Each call answers whether the unit being handled goes on. The gate also
// keeps the rule's bookkeeping: the sessions ended so far, how deep in the
// host's code the control is, and the session and depth of the unit being
// handled, if any.
class Gate {
public:
    Gate(EventSink* sink, Host& host) : heard_(sink), host_(host) {}
    void setSink(EventSink* sink, EventInterest heard = EventInterest::all()) {
        heard_.set(sink, heard);
    }
    // A ParleyBotEvents given as its class (heard_events.h).
    void setHandlers(ParleyBotEvents* handlers, const std::type_info& handlerClass,
                     EventInterest classHeard) {
        heard_.setHandlers(handlers, handlerClass, classHeard);
    }
    // At each entry into the control (heard_events.h).
    void followHandlers() { heard_.follow(); }
    // Whether the sink hears the event: what only it would see is not built
    // otherwise.
    bool hears(DispatchId id) const { return heard_.hears(id); }
    bool hearsAny(EventInterest of) const { return heard_.hearsAny(of); }

    // Inline: every unit raises several, most of them heard by nobody.
    [[nodiscard]] bool raise(const Event& event) {
        if (!hearsAlternative(event.index())) return !unitSessionEnded();
        return enter([&] { heard_.sink()->onEvent(event); });
    }
    // One event's struct: the Event holding it is built only when heard.
    template <typename OneEvent>
    [[nodiscard]] bool raise(const OneEvent& event) {
        if (!hearsOne<OneEvent>()) return !unitSessionEnded();
        if (ParleyBotEvents* handlers = heard_.direct()) {
            return enter([&] { callNamed(*handlers, event); });
        }
        return enter([&] { heard_.sink()->onEvent(Event(event)); });
    }
    [[nodiscard]] bool yield(std::size_t times);
    [[nodiscard]] bool showMessage(std::string_view text);
    [[nodiscard]] bool paint();
    // A failed unit ends anyway: the rule is not checked afterwards.
    void diagnostic(std::string_view what);

    // Ends the session units arrive on (see above for who calls it).
    void endSession();
    // The sessions ended so far: a mark that tells whether one ended since.
    std::uint32_t sessionsEnded() const { return sessionsEnded_; }
    // True when the unit being handled, back at the depth of the host's
    // code it is handled at, arrived on a session that has ended since.
    [[nodiscard]] bool unitSessionEnded() const {
        return unit_.depth == hostDepth_ && unit_.session != sessionsEnded_;
    }
    // Runs step as the handling of one unit of the session now current.
    // False when that session ended from the host's code meanwhile.
    template <typename Step>
    bool handle(Step&& step) {
        const UnitScope unit(*this);
        std::forward<Step>(step)();
        return !unitSessionEnded();
    }

private:
    struct UnitMark {
        std::uint32_t session;
        std::uint32_t depth;
    };
    // No unit is handled: a depth the host's code never reaches.
    static constexpr UnitMark kNoUnit{0, ~std::uint32_t{0}};
    // For as long as it lives, a unit of the session now current is handled.
    class UnitScope {
    public:
        explicit UnitScope(Gate& g) : g_(g), outer_(g.unit_) {
            g_.unit_ = UnitMark{g.sessionsEnded_, g.hostDepth_};
        }
        ~UnitScope() { g_.unit_ = outer_; }
        UnitScope(const UnitScope&) = delete;
        UnitScope& operator=(const UnitScope&) = delete;

    private:
        Gate& g_;
        UnitMark outer_;
    };
    // For as long as it lives, the control is inside the host's code.
    class InHostCode {
    public:
        explicit InHostCode(Gate& g) : g_(g) { ++g_.hostDepth_; }
        ~InHostCode() { --g_.hostDepth_; }
        InHostCode(const InHostCode&) = delete;
        InHostCode& operator=(const InHostCode&) = delete;

    private:
        Gate& g_;
    };

    // The alternatives of Event are the published events in the order of
    // their ids (1 up), then the notices, which every sink hears.
    bool hearsAlternative(std::size_t index) const {
        if (index < std::size(kEventTable)) return hears(kEventTable[index].id);
        return heard_.sink() != nullptr;
    }
    template <typename OneEvent>
    bool hearsOne() const {
        if constexpr (requires { OneEvent::kId; }) {
            return hears(OneEvent::kId);
        } else {
            return heard_.sink() != nullptr;
        }
    }

    template <typename Call>
    bool enter(Call&& call) {
        if (unitSessionEnded()) return false;
        {
            const InHostCode inside(*this);
            std::forward<Call>(call)();
        }
        return !unitSessionEnded();
    }

    HeardEvents heard_;
    Host& host_;
    std::uint32_t sessionsEnded_ = 0;
    std::uint32_t hostDepth_ = 0;
    UnitMark unit_ = kNoUnit;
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
