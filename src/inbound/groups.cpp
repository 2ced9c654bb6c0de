#include "inbound/handlers.h"

namespace parleybot::inbound {

// Not built yet: the command only raises cmdIn.
void hookStart(Session&, const Io&, Text) {}
void groupStart(Session&, const Io&, Text) {}
void conferenceReply(Session&, const Io&, Text) {}

}  // namespace parleybot::inbound
