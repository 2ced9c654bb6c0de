// What a ParleyBot owns: its settings, its session, and the Io its wings
// see, whose sink and Host keep the re-entrancy rule (control/reentrancy.h).
#pragma once

#include <utility>

#include "control/reentrancy.h"
#include "control/session.h"

namespace parleybot::detail {

struct State {
    State(Socket& socket, Host& program, ParleyBotEvents* sink, Settings s)
        : settings(std::move(s)),
          events(session, sink),
          host(session, program),
          io{socket, host, &events, settings} {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    Settings settings;
    Session session;
    control::UnitEvents events;
    control::UnitHost host;
    Io io;
};

}  // namespace parleybot::detail

namespace parleybot {
using detail::State;
}  // namespace parleybot
