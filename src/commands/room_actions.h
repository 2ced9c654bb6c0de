// Room actions: enter, exit, cloak, ghost, talk, bubble.
#pragma once

#include <cstdint>
#include <string_view>

#include "control/session.h"

namespace parleybot::commands {

using Text = std::string_view;

void actEnterRoom(Session& s, const Io& io, Text sidFrom, std::int16_t x, std::int16_t y,
                  Text OtherXY);
void actExitRoom(Session& s, const Io& io, Text sidFrom);
void actCloak(Session& s, const Io& io, Text sidFrom);
void actGhost(Session& s, const Io& io, Text sidFrom);
void actTalk(Session& s, const Io& io, Text Msg, Text Gest, Text sidTo, Text Customgesturecode);
void actBubble(Session& s, const Io& io, std::int16_t status, Text sidFrom, Text sidTo);

}  // namespace parleybot::commands
