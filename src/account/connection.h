// Starting a connection of the control's one socket. Every connection the
// control starts goes through here: it ends the session the socket carried
// (control/reentrancy.h), closes what the socket was doing and forgets the
// previous web reply.
#pragma once

#include <cstdint>
#include <string>

#include "control/session.h"

namespace parleybot::account {

void startConnection(Session& s, const Io& io, const std::string& host, std::uint16_t port);
// Forgets the web reply read so far, so the next bytes begin a reply afresh.
void forgetWebReply(Session& s);

}  // namespace parleybot::account
