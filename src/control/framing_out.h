// Sendcommand: stamps the sequence byte and the 24-bit payload length into a
// composed frame's five placeholder bytes and writes it while the socket is
// connected. Every frame the control sends goes through here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "control/session.h"

namespace parleybot::control {

// The published form: works on a copy of the caller's frame.
void Sendcommand(ChatState& chat, const Io& io, std::string_view Strn);
// The composers' form: stamps the frame in place, no copy.
// False when the unit being handled lost its session to the host's code
// (before the frame, which is then not sent, or in the yield after it).
[[nodiscard]] bool sendFrame(ChatState& chat, const Io& io, std::string frame);
// The same for a frame the caller keeps (its buffer serves the next one).
[[nodiscard]] bool sendFrameInPlace(ChatState& chat, const Io& io, std::span<char> frame);

// The sequence number that follows seq: 129..255 cycling (0 before Connect
// counts up from 0).
std::int16_t nextSendSeq(std::int16_t seq);

}  // namespace parleybot::control
