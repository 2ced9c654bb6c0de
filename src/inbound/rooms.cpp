#include "inbound/handlers.h"

namespace parleybot::inbound {

// Not built yet: the command only raises cmdIn.
void roomListingForm3(Session&, const Io&, Text) {}
void roomListingForm1(Session&, const Io&, Text) {}
void arrival(Session&, const Io&, Text) {}
void departure(Session&, const Io&, Text) {}

}  // namespace parleybot::inbound
