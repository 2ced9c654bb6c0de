#include "commands/navigation.h"

#include "control/not_built.h"

namespace parleybot::commands {

void rmgotoURL(Session&, const Io&, Text, std::int16_t, bool, std::int16_t, std::int16_t, bool, Text, Text, Text) { detail::notBuilt("rmgotoURL"); }
void rmsetName(Session&, const Io&, Text, Text) { detail::notBuilt("rmsetName"); }
void rmRequestSIDinfo(Session&, const Io&, Text) { detail::notBuilt("rmRequestSIDinfo"); }

}  // namespace parleybot::commands
