// The largest values the login can carry: the name has a one-byte length,
// the passy a one-byte length with two bytes more beside it, and each text of
// the identity (the avatar picture among them) a 16-bit length.
#pragma once

#include <cstddef>

namespace parleybot::control {

inline constexpr std::size_t kMaxLoginName = 255;
inline constexpr std::size_t kMaxPassy = 253;
inline constexpr std::size_t kMaxIdentityText = 65535;
// A guest's name gains "_guest" and four digits before it is sent.
inline constexpr std::size_t kGuestSuffixSize = 10;

}  // namespace parleybot::control
