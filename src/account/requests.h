// The web account service's methods and the requests written on connect.
#pragma once

#include <string_view>

#include "control/session.h"

namespace parleybot::account {

using Text = std::string_view;

void accountRetrievePassy(Session& s, const Io& io, Text userName, Text Password);
void accountSignup(Session& s, const Io& io, Text userName, Text Password);
void accountchangePassword(Session& s, const Io& io, Text userName, Text Password,
                           Text NewPassword);
// The socket connected in a web mode (1 to 5): write that mode's request.
void onConnect(Session& s, const Io& io);

}  // namespace parleybot::account
