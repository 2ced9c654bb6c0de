#include "commands/room_actions.h"

#include "control/not_built.h"

namespace parleybot::commands {

void actEnterRoom(Session&, const Io&, Text, std::int16_t, std::int16_t, Text) { detail::notBuilt("actEnterRoom"); }
void actExitRoom(Session&, const Io&, Text) { detail::notBuilt("actExitRoom"); }
void actCloak(Session&, const Io&, Text) { detail::notBuilt("actCloak"); }
void actGhost(Session&, const Io&, Text) { detail::notBuilt("actGhost"); }
void actTalk(Session&, const Io&, Text, Text, Text, Text) { detail::notBuilt("actTalk"); }
void actBubble(Session&, const Io&, std::int16_t, Text, Text) { detail::notBuilt("actBubble"); }

}  // namespace parleybot::commands
