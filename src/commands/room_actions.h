// Room actions: enter, exit, cloak, ghost, talk, bubble.
#pragma once

#include <cstdint>
#include <string_view>

#include "control/session.h"

namespace parleybot::commands {

using Text = std::string_view;

// Moves participants in and out of the room and sends their talk and bubble states. Enter, exit,
// cloak and ghost may also change the ChatState, because the bot leaves its group before it moves.
void actEnterRoom(control::ChatState& chat, const Io& io, Text sidFrom, std::int16_t x,
                  std::int16_t y, Text OtherXY);
void actExitRoom(control::ChatState& chat, const Io& io, Text sidFrom);
void actCloak(control::ChatState& chat, const Io& io, Text sidFrom);
// Sends two commands, the exit first and then the cloak.
void actGhost(control::ChatState& chat, const Io& io, Text sidFrom);
void actTalk(control::ChatState& chat, const Io& io, Text Msg, Text Gest, Text sidTo,
             Text Customgesturecode);
void actBubble(control::ChatState& chat, const Io& io, std::int16_t status, Text sidFrom,
               Text sidTo);

}  // namespace parleybot::commands
