#include "inbound/handlers.h"

namespace parleybot::inbound {

// Not built yet: the command only raises cmdIn.
bool searchReply(Session&, const Io&, Text) { return false; }

}  // namespace parleybot::inbound
