#include "commands/identity.h"

#include "control/not_built.h"

namespace parleybot::commands {

void idSetID(Session&, const Io&, Text, Text, Text) { detail::notBuilt("idSetID"); }
void idSetParam(Session&, const Io&, Text, Text) { detail::notBuilt("idSetParam"); }
void idLoadAV(Session&, const Io&, Text, Text) { detail::notBuilt("idLoadAV"); }
void idRequestAV(Session&, const Io&, std::int16_t, std::int16_t) { detail::notBuilt("idRequestAV"); }
void idRequestAV(Session&, const Io&, Text, std::int16_t) { detail::notBuilt("idRequestAV"); }
void infoRequestAV(Session&, const Io&, Text) { detail::notBuilt("infoRequestAV"); }
void idSearchforuser(Session&, const Io&, Text, bool, bool) { detail::notBuilt("idSearchforuser"); }
void idReplyToMoreinfo(Session&, const Io&, Text, Text, Text, Text, Text) { detail::notBuilt("idReplyToMoreinfo"); }

}  // namespace parleybot::commands
