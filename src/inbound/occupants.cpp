#include "inbound/handlers.h"

namespace parleybot::inbound {

// Not built yet: the command only raises cmdIn.
void movement(Session&, const Io&, Text) {}
void talk(Session&, const Io&, Text) {}
void identityChange(Session&, const Io&, Text) {}
void avatarData(Session&, const Io&, Text) {}

}  // namespace parleybot::inbound
