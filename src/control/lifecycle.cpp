#include "control/lifecycle.h"

#include "control/not_built.h"

namespace parleybot::control {

void Connect(Session&, const Io&, Text, std::uint16_t, Text, Text, Text, Text, Text, Text, Text, Text, std::int16_t, bool) { detail::notBuilt("Connect"); }
void Disconnect(Session&, const Io&) { detail::notBuilt("Disconnect"); }
void onSocketConnect(Session&, const Io&) { detail::notBuilt("onSocketConnect"); }
void onSocketClosed(Session&, const Io&) { detail::notBuilt("onSocketClosed"); }
const std::string& defaultAvatar() { detail::notBuilt("defaultAvatar"); }

}  // namespace parleybot::control
