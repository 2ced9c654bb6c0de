// The arrival handler: routes web replies, cuts the chat stream into units
// (frames and single bytes 128) and hands them to the dispatcher in order.
#pragma once

#include "control/session.h"

namespace parleybot::control {

void onDataArrival(Session& s, const Io& io);

}  // namespace parleybot::control
