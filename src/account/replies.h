// The web reply parser: recognises the account servers' texts and cookies.
#pragma once

#include <string_view>

#include "control/session.h"

namespace parleybot::account {

// One chunk from a web server; examined with what arrived before it.
void onWebData(Session& s, const Io& io, std::string_view chunk);

}  // namespace parleybot::account
