#include "control/framing_in.h"

#include "control/not_built.h"

namespace parleybot::control {

void onDataArrival(Session&, const Io&) { detail::notBuilt("onDataArrival"); }

}  // namespace parleybot::control
