#include "inbound/handlers.h"

namespace parleybot::inbound {

// Not built yet: the command only raises cmdIn.
void buddyStatus(Session&, const Io&, Text) {}
void buddyList(Session&, const Io&, Text) {}
void serverAdvert(Session&, const Io&, Text) {}

}  // namespace parleybot::inbound
