#include "inbound/dispatcher.h"

#include "control/not_built.h"

namespace parleybot::inbound {

void dispatchCommand(Session&, const Io&, std::string_view) { detail::notBuilt("dispatchCommand"); }

}  // namespace parleybot::inbound
