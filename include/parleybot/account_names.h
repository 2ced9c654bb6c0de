// The account name the sign-up and login forms send: what the registration
// server makes and knows an account by, so a program can check it and show
// it before it signs up.
#pragma once

#include <string>
#include <string_view>

namespace parleybot {

// `userName` with every character of code 0 to 32 or 127 (controls, spaces,
// DEL) removed, as accountSignup and the login forms send it.
std::string accountFormName(std::string_view userName);

}  // namespace parleybot
