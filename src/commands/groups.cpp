#include "commands/groups.h"

#include "control/not_built.h"

namespace parleybot::commands {

void grpSpawn(Session&, const Io&, Text, std::int32_t, Text, Text, Text, std::int16_t, std::int16_t, Text, Text, Text) { detail::notBuilt("grpSpawn"); }
void grpTour(Session&, const Io&, Text, std::int16_t, Text, std::int16_t, std::int16_t) { detail::notBuilt("grpTour"); }
void grpGame(Session&, const Io&, Text, Text, Text, Text, Text, Text, std::int32_t, Text, Text, Text, Text, Text, std::int16_t, std::int16_t, Text) { detail::notBuilt("grpGame"); }
void grpJoin(Session&, const Io&, Text, std::int32_t, Text) { detail::notBuilt("grpJoin"); }
void grpPosition(Session&, const Io&, Text, std::int16_t, Text) { detail::notBuilt("grpPosition"); }
void grpEject(Session&, const Io&, Text, Text, std::string&) { detail::notBuilt("grpEject"); }
void grpConference(Session&, const Io&, Text, Text, Text) { detail::notBuilt("grpConference"); }
void grpConferenceRequest(Session&, const Io&, Text, Text, Text) { detail::notBuilt("grpConferenceRequest"); }

}  // namespace parleybot::commands
