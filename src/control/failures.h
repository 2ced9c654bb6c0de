// How the socket callbacks keep a failure from escaping into the host's
// event loop: whatever a step throws (the control, the socket or a handler of
// the host) goes to the host's diagnostics, and the callback goes on.
#pragma once

#include <exception>
#include <string>

#include "control/reentrancy.h"
#include "control/session.h"

namespace parleybot::control {

// Runs step; a failure in it is reported as its message, or as "<where>:
// unknown failure" when it is not a std::exception.
template <typename Step>
void reportingFailures(const Io& io, const char* where, Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        io.gate.diagnostic(e.what());
    } catch (...) {
        io.gate.diagnostic(std::string(where) + ": unknown failure");
    }
}

}  // namespace parleybot::control
