// Room navigation: go to a room by address, name a room, ask for SID info.
#pragma once

#include <cstdint>
#include <string_view>

#include "control/session.h"

namespace parleybot::commands {

using Text = std::string_view;

void rmgotoURL(control::ChatState& chat, const Io& io, Text URL, std::int16_t roomNum,
               bool Enterroom, std::int16_t x, std::int16_t y, bool Privateroom, Text PrivateName,
               Text CustomXY, Text sidFrom);
void rmsetName(control::ChatState& chat, const Io& io, Text roomURL, Text roomName);
void rmRequestSIDinfo(control::ChatState& chat, const Io& io, Text sidTo);

}  // namespace parleybot::commands
