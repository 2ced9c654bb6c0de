#include "control/handshake.h"

#include "control/not_built.h"

namespace parleybot::control {

void loginHandshake(Session&, const Io&, std::string_view) { detail::notBuilt("loginHandshake"); }

}  // namespace parleybot::control
