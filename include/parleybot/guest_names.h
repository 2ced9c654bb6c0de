// The guest suffix: a guest login's name is the name given to Connect with
// "_guest" and four digits from 1000 to 1998 after it. The digits come from
// one generator per process, shared by every ParleyBot in it (so two guests
// of one program get different draws) and safe to draw from on several
// threads. The control never seeds it; a host program may, once, here.
#pragma once

#include <cstdint>

namespace parleybot {

// Starts the process's guest-suffix generator afresh from `seed`: the
// suffixes drawn afterwards are the same sequence for the same seed.
void seedGuestNames(std::uint32_t seed);

}  // namespace parleybot
