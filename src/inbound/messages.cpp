#include "inbound/handlers.h"

namespace parleybot::inbound {

// Not built yet: the command only raises cmdIn.
void instantMessage(Session&, const Io&, Text) {}
void moreInfoRequest(Session&, const Io&, Text) {}
void sidInfoReply(Session&, const Io&, Text) {}
void infoAvatar(Session&, const Io&, Text) {}

}  // namespace parleybot::inbound
