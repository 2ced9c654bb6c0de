// What the bot logs in with: the chat server, the account and its secrets
// (Credentials), and what the login says about the bot (Profile). The
// members keep their published names.
#pragma once

#include <cstdint>
#include <string>

namespace parleybot::control {

struct Credentials {
    std::string serverAddress;
    std::uint16_t serverPort = 0;
    std::string loginName;
    std::string loginPassword;
    std::string encryptedPassword;  // the passy
    std::string cookieUID;
    std::string newPassword;  // a password change's new password
};

struct Profile {
    std::string clientVersion;
    std::int16_t userType = 0;
    std::string idName;
    std::string idLocation;
    std::string idEmail;
    std::string avData;
    std::string internalAV;
};

}  // namespace parleybot::control
