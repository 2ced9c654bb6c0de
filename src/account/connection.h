// Starting a connection of the control's one socket, and taking the web
// exchange's transitions. Every connection the control starts goes through
// here: it ends the session the socket carried (control/reentrancy.h),
// closes what the socket was doing and forgets the previous web reply.
#pragma once

#include <cstdint>
#include <string>

#include "account/web_exchange.h"
#include "control/session.h"

namespace parleybot::account {

void startConnection(Session& s, const Io& io, const std::string& host, std::uint16_t port);

// Takes the input's transition of the web exchange and does what its row
// says: the flow change, the connection, then the status (reported last,
// so a Changestatus handler that calls Connect or an account method wins).
// False when the unit lost its session to the host's code.
[[nodiscard]] bool moveOn(Session& s, const Io& io, WebInput input);

}  // namespace parleybot::account
