// dispatchCommand: raises cmdIn, hands units to the handshake before login,
// and afterwards runs the catalogue of 19 tests and their handlers.
#pragma once

#include <string_view>

#include "control/session.h"

namespace parleybot::inbound {

void dispatchCommand(Session& s, const Io& io, std::string_view command);

}  // namespace parleybot::inbound
