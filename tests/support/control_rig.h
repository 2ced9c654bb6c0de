// The control over the test doubles, in the two shapes tests drive it in:
// a bare set of components with its Io, for calling one wing's functions
// directly, and a whole ParleyBot, for its published surface and the
// socket's callbacks. Both record events in `events` (RecordingEvents
// unless a test needs its own sink).
#pragma once

#include <cstdint>
#include <random>
#include <string_view>
#include <utility>

#include "control/state.h"
#include "fakes.h"
#include "parleybot/ParleyBot.h"
#include "parleybot/settings.h"

namespace parleybot::testing {

// The components and the Io a wing sees, with no control around them; its
// sink and Host keep the re-entrancy rule, as a control's do.
template <class Events = RecordingEvents>
struct SessionRig {
    FakeSocket socket;
    FakeHost host;
    Events events;
    Settings settings;
    Session s;
    control::Gate gate{&events, host};
    control::GateHost gateHost{gate};
    Io io{socket, gateHost, gate, settings};
};

// A control over the fakes. Tests read its components through their own
// APIs here; they change them through the control's surface (or, for a
// state the surface cannot reach in a test's time, a component's API).
template <class Events = RecordingEvents>
struct BotRig {
    FakeSocket socket;
    FakeHost host;
    Events events;
    ParleyBot bot;

    explicit BotRig(Settings settings = {}) : bot{socket, host, &events, std::move(settings)} {}

    control::ChatState& chat() { return components().chat; }
    control::Profile& profile() { return components().profile; }
    const control::Credentials& credentials() { return components().credentials; }
    const account::WebExchange& web() { return components().web; }
    const control::Framer& framer() { return components().framer; }
    detail::PalList& buddies() { return components().buddies; }
    bool closeDeferred() { return components().closeDeferredFor.has_value(); }

    // The web exchange moved to the step of a connectMode by its own inputs;
    // the socket and its host are left as they are.
    void enterStep(std::int16_t mode) {
        using account::WebInput;
        auto& web = components().web;
        switch (mode) {
            case 0: (void)web.take(WebInput::connectWithPassy); break;
            case 1: (void)web.take(WebInput::connectForPassy); break;
            case 2: (void)web.take(WebInput::retrievePassy); break;
            case 3: (void)web.take(WebInput::signup); break;
            case 4: (void)web.take(WebInput::changePassword); break;
            case 5:
                (void)web.take(WebInput::changePassword);
                (void)web.take(WebInput::ticketTaken);
                break;
        }
    }
    // Bytes the framer holds as the start of a frame still incomplete,
    // pushed as the socket would; the events they raise are forgotten.
    void holdChatBytes(std::string_view bytes) {
        socket.arrive(bytes);
        events.clear();
    }

    // What the control's wings are handed, for the control's own tests
    // that call one wing directly.
    Session& components() { return detail::StateAccess::of(bot).session; }
    const Io& io() { return detail::StateAccess::of(bot).io; }
};

}  // namespace parleybot::testing
