// Connect, Disconnect and the socket's connect and close events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "control/session.h"

namespace parleybot::control {

using Text = std::string_view;

void Connect(Session& s, const Io& io, Text address, std::uint16_t port, Text userName,
             Text userPassword, Text userEncryptedPassword, Text id_Name, Text id_Location,
             Text id_Email, Text Vers, Text AV, std::int16_t UserType, bool guest);
void Disconnect(Session& s, const Io& io);
// The socket's connect event, by the web exchange's step.
void onSocketConnect(Session& s, const Io& io);
// The socket's close or error report.
void onSocketClosed(Session& s, const Io& io);
// A close that came while an arrival was being cut, handled once the
// cutting has ended; nothing when none came or its session has ended.
void onDeferredClose(Session& s, const Io& io);

// Empties the receive buffer and gives its memory back (a long frame may
// have grown it to 16 MiB): the chat stream starts afresh and its session
// ends (reentrancy.h). Connect, Disconnect, a close of the chat connection
// and every connection the control starts do this.
void clearReceived(Session& s, const Io& io);

// The built-in 315-byte 48 x 64 GIF89a avatar.
const std::string& defaultAvatar();

}  // namespace parleybot::control
