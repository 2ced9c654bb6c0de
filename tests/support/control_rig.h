// The control over the test doubles, in the two shapes tests drive it in:
// a bare Session with its Io, for calling one wing's functions directly, and
// a whole ParleyBot, for its published surface and the socket's callbacks.
// Both record events in `events` (RecordingEvents unless a test needs its
// own sink).
#pragma once

#include <random>
#include <utility>

#include "control/state.h"
#include "fakes.h"
#include "parleybot/ParleyBot.h"
#include "parleybot/settings.h"

namespace parleybot::testing {

// A session and the Io a wing sees, with no control around them; its sink
// and Host keep the re-entrancy rule, as a control's do.
template <class Events = RecordingEvents>
struct SessionRig {
    FakeSocket socket;
    FakeHost host;
    Events events;
    Settings settings;
    Session s;
    control::Gate gate{s, &events, host};
    control::GateHost gateHost{gate};
    Io io{socket, gateHost, gate, settings};
};

// A control over the fakes; s() and io() reach the state its wings share.
template <class Events = RecordingEvents>
struct BotRig {
    FakeSocket socket;
    FakeHost host;
    Events events;
    ParleyBot bot;

    explicit BotRig(Settings settings = {}) : bot{socket, host, &events, std::move(settings)} {}
    Session& s() { return detail::StateAccess::of(bot).session; }
    const Io& io() { return detail::StateAccess::of(bot).io; }
};

}  // namespace parleybot::testing
