// How the reference servers compare names: accounts, logged-in clients,
// buddy lists and searches all ignore ASCII letter case unless asked not to,
// so a name has one spelling-independent form, written here once.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace parley::server {

// The name with its ASCII letters in lower case; other bytes unchanged.
inline std::string lowerCase(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

inline bool sameName(std::string_view a, std::string_view b, bool caseSensitive = false) {
    return caseSensitive ? a == b : lowerCase(a) == lowerCase(b);
}

}  // namespace parley::server
