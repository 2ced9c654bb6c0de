// The building blocks every outbound command is made of: the two command
// openings read from the catalogue, SID fields with their member defaults,
// the bot's position block, the actor default with the group-leaving step,
// and the hand-over to sendFrame. Rules in catalogue.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/composer.h"
#include "commands/catalogue.h"
#include "control/session.h"

namespace parleybot::commands {

using Text = std::string_view;

// 0 15 [room counter] [SID actor] 0 sub. The text form goes through the
// notation reader; an empty text is the bot when the row's actor defaults to
// it, and a single zero byte otherwise.
codec::Command openInRoom(Cmd cmd, const control::ChatState& chat, Text actor);
// `capacity`: the size the whole command will have, when it is long.
codec::Command openInRoom(Cmd cmd, const control::ChatState& chat, const sidNo& actor,
                          std::size_t capacity = 0);
// 0 code 0 [SID sidMine].
codec::Command openDirect(Cmd cmd, const control::ChatState& chat);

// [SID sid], or the member's SID when the caller left it empty.
void appendSidOr(codec::Command& c, Text sid, const sidNo& whenEmpty);
// The position block of one point: 2 [u16 x] [u16 y].
void appendPosition(codec::Command& c, std::int16_t x, std::int16_t y);

// sidFrom, or the bot's SID text when it is empty.
std::string actorOrBot(const control::ChatState& chat, Text sidFrom);
// Whether the bot itself acts: sidFrom is the text of sidMine, compared exactly.
bool isBot(const control::ChatState& chat, Text sidFrom);
// When the bot itself acts it leaves its group: sidGroup is cleared and
// grpHookEnd names it.
void leaveGroupIfBot(control::ChatState& chat, const Io& io, Text sidFrom);

// Hands a composed command to sendFrame, which stamps and writes it.
void send(control::ChatState& chat, const Io& io, codec::Command& c);

}  // namespace parleybot::commands
