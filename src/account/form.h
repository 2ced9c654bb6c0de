// Small text rules of the web account forms: the account-name filter, the
// form encoding of values that come from the host or from members, and the
// cut that keeps outside line ends out of header lines.
#pragma once

#include <string>
#include <string_view>

namespace parleybot::account {

// The account name as the login and sign-up forms send it: every character
// with code 0 to 32 or 127 (controls, spaces, DEL) removed.
std::string filteredAccountName(std::string_view loginName);

// application/x-www-form-urlencoded: letters, digits and "-._*" stay, a
// space becomes "+", every other byte "%XX" (upper-case hex).
std::string formValue(std::string_view raw);

// The text up to its first CR or LF.
std::string_view cutAtLineEnd(std::string_view text);

}  // namespace parleybot::account
