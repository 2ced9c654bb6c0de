// The account web server: the registration and members pages that the
// control's account service talks to (login with UID and TKT cookies,
// sign-up, password change), built on cpp-httplib.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "accounts.h"

namespace parley::server {

class WebServer {
public:
    WebServer(AccountStore& accounts, std::string bindAddress, std::uint16_t port);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens and serves on a thread of its own; returns once listening.
    void start();
    void stop();
    std::uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parley::server
