// The login handshake: answers the server's kinds 129 to 132.
#pragma once

#include <string_view>

#include "control/session.h"

namespace parleybot::control {

void loginHandshake(Session& s, const Io& io, std::string_view unit);

}  // namespace parleybot::control
