#include "commands/triggers.h"

#include "control/not_built.h"

namespace parleybot::commands {

void trgIM(Session&, const Io&, Text, Text, Text, Text) { detail::notBuilt("trgIM"); }
void trgRequestmoreinfo(Session&, const Io&, Text) { detail::notBuilt("trgRequestmoreinfo"); }
void trgAlert(Session&, const Io&, Text) { detail::notBuilt("trgAlert"); }
void trgHook(Session&, const Io&, Text, Text, std::int16_t, Text) { detail::notBuilt("trgHook"); }
void palSubmitUserList(Session&, const Io&, std::int32_t, Text) { detail::notBuilt("palSubmitUserList"); }

}  // namespace parleybot::commands
