// The process's one guest-suffix generator (parleybot/guest_names.h).
#pragma once

#include <string>

namespace parleybot::control {

// "_guest" and n = 1000 + floor(r x 999), r uniform in [0, 1): four digits
// from 1000 to 1998. One draw of the shared generator, under its lock.
std::string drawGuestSuffix();

}  // namespace parleybot::control
