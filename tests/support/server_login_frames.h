// The frames a client sends to log in to the reference chat server, as the
// control sends them. No test framework here: the fuzz targets use them too.
#pragma once

#include <string>
#include <string_view>

#include "chat/world.h"

namespace parley::server::chat::support {

// --- the login, as the control sends it (sequence bytes 129 to 131) ---------

// The answer to the server's key.
inline std::string keyAnswer() { return serverFrame(129, bytes({0, 0, 0, 0, 3, 0, 1, 1, 0})); }

inline std::string guestLogin(std::string_view name) {
    return serverFrame(130, bytes({0, 11, 0, 0, 0, 0}) + u8(name.size()) + std::string(name) +
                                bytes({1, 1, 1, 0, 0, 0, 2, 0, 0}));
}

inline std::string accountLogin(std::string_view name, std::string_view passy) {
    return serverFrame(130, bytes({0, 11, 0, 0, 0, 0}) + u8(name.size()) + std::string(name) +
                                bytes({2, 1, 0, 0, 0, 0}) + u8(passy.size() + 2) + u8(0) +
                                u8(passy.size()) + std::string(passy));
}

// The texts of the identity frame; `tail` is what follows the version (the
// server's key and eight zero bytes in the control's own frame).
struct IdentityTexts {
    std::string_view name{}, avatar{}, nick{}, location{}, email{}, version{};
    std::string tail = std::string(12, '\0');
};

inline std::string identityFrame(const IdentityTexts& id) {
    return serverFrame(131, bytes({0, 13, 0, 0, 0, 1}) + lp16(id.name) + bytes({1, 1, 0, 0}) +
                                lp16(id.avatar) + bytes({0, 0}) + lp16(id.nick) +
                                lp16(id.location) + lp16(id.email) + lp16(id.version) + id.tail);
}

}  // namespace parley::server::chat::support
