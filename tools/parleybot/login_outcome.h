// The status texts that end a login attempt for good: retrying with the same
// credentials cannot help.
#pragma once

#include <string_view>

namespace parleybot::cli {

inline constexpr std::string_view kWrongPassy = "Login Failed.. Encrypted Password incorrect";
inline constexpr std::string_view kWrongPassword = "Incorrect password! Please try again.";

inline bool loginRefused(std::string_view status) {
    return status == kWrongPassy || status == kWrongPassword;
}

}  // namespace parleybot::cli
