// The account web server: the registration and members pages that the
// control's account service talks to (login with UID and TKT cookies,
// sign-up, password change), built on cpp-httplib. One server plays both the
// registration and the members host; the pages are in account_pages.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "accounts.h"
#include "parleybot/settings.h"

namespace parley::server {

class WebServer {
public:
    // cookieDomain: the domain the login cookies name; the control finds a
    // cookie's end by it, so it must match the control's setting.
    WebServer(AccountStore& accounts, std::string bindAddress, std::uint16_t port,
              std::string cookieDomain = parleybot::Settings{}.cookieDomain);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens and serves on a thread of its own; returns once listening.
    // Throws std::runtime_error when the address or port cannot be bound.
    void start();
    void stop();
    std::uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parley::server
