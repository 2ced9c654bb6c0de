// The text rules of the web account forms.
#include "account/form.h"

#include "parleybot/account_names.h"

namespace parleybot::account {

// COMPAT: the login and sign-up forms send the name filtered, the
// password-change form unchanged (held by
// AccountRequests.FilteredNameInLoginAndSignupButNotInPasswordChange).
std::string filteredAccountName(std::string_view loginName) {
    std::string out;
    out.reserve(loginName.size());
    for (char c : loginName) {
        // Where char is signed, byte 0xE9 would be negative and fail the test below, so accented
        // letters would vanish.
        const auto code = static_cast<unsigned char>(c);
        // "Jo hn" gives "John"; a name of spaces alone gives an empty string.
        if (code > 32 && code != 127) out.push_back(c);
    }
    return out;
}

std::string formValue(std::string_view raw) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        const auto code = static_cast<unsigned char>(c);
        // Explicit ranges keep the result independent of the C locale, unlike isalnum.
        const bool keep = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
                          (code >= '0' && code <= '9') || c == '-' || c == '.' || c == '_' ||
                          c == '*';
        if (keep) {
            out.push_back(c);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            // The high four bits pick the first digit, the low four the second: 0xE9 gives "%E9".
            // A literal "+" becomes "%2B", so it can't be mistaken for a space.
            out.push_back('%');
            out.push_back(kHex[code >> 4]);
            out.push_back(kHex[code & 0xF]);
        }
    }
    return out;
}

std::string_view cutAtLineEnd(std::string_view text) {
    // Without a line end the search gives npos and substr keeps the whole text. The result is a
    // view into the caller's characters, which must outlive it.
    return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace parleybot::account

namespace parleybot {

std::string accountFormName(std::string_view userName) {
    return account::filteredAccountName(userName);
}

}  // namespace parleybot
