// The three web requests as the control writes them: header lines (without
// their CR LF) and the form body. Values from the host or from members are
// form-encoded; the fixed literals and the token settings are already in
// wire form and go out as written.
#pragma once

#include <string>
#include <vector>

#include "control/session.h"

namespace parleybot::account {

struct WebRequest {
    std::vector<std::string> headers;  // the request line first
    std::string body;
};

// Modes 1, 2 and 4, to the registration server.
WebRequest loginRequest(const control::Credentials& c, const Settings& settings);
// Mode 3, to the registration server.
WebRequest signupRequest(const control::Credentials& c, const Settings& settings);
// Mode 5, to the members server, with the cookies of the mode 4 login reply.
WebRequest changePasswordRequest(const control::Credentials& c, const Settings& settings);

// The Host: value: the host name, with ":port" when the port is not 80.
std::string hostHeaderValue(const std::string& host, std::uint16_t port);

}  // namespace parleybot::account
