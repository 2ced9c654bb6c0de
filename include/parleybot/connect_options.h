// Connect's arguments by name, for C++ programs:
//
//   ConnectOptions login;
//   login.address = "127.0.0.1";
//   login.port = 7000;
//   login.userName = "alice";
//   login.passy = "PASSY-OF-ALICE";
//   bot.Connect(login);
//
// does what the published twelve-argument Connect does with the same values
// (its Vers argument has no effect and has no field here).
#pragma once

#include <cstdint>
#include <string>

namespace parleybot {

struct ConnectOptions {
    std::string address;      ///< the chat server's host name or address
    std::uint16_t port = 0;   ///< the chat server's port, 1 to 65535
    std::string userName;     ///< the account name; a guest's name before its suffix
    std::string password;     ///< the plain password, reported back in Connected
    std::string passy;        ///< the encrypted password; empty: fetched from the registration server first
    std::string idName;       ///< the identity name
    std::string idLocation;   ///< the identity location
    std::string idEmail;      ///< the identity e-mail text
    std::string avatarFile;   ///< the path of an avatar picture file; empty: the built-in one
    std::int16_t userType = 0;  ///< the user type of the login
    bool guest = false;       ///< true: log in as a guest (the name gets a guest suffix)
};

}  // namespace parleybot
