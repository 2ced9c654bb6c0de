// The arrival handler: routes web replies, cuts the chat stream into units
// (frames and single bytes 128) and hands them to the dispatcher in order.
#pragma once

#include <string_view>

#include "control/session.h"

namespace parleybot::control {

// Bytes the socket received, pushed as they came.
void onSocketData(Session& s, const Io& io, std::string_view bytes);

}  // namespace parleybot::control
