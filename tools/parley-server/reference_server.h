// The reference servers as one embeddable object: the chat server and the
// account web server on loopback, each on a port of its own, sharing one
// account store, with an optional scripted crowd. Runs on its own threads;
// start() returns once both listen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounts.h"

namespace parley::server {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    std::uint16_t chatPort = 0;  // 0: an ephemeral port
    std::uint16_t webPort = 0;   // 0: an ephemeral port
    bool enableWeb = true;
    bool crowd = false;          // simulated occupants in the rooms
    std::vector<Account> accounts;
    std::string accountsFile;    // optional, "name:password" lines
};

class ReferenceServer {
public:
    explicit ReferenceServer(ServerOptions options);
    ~ReferenceServer();
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;

    void start();
    void stop();

    std::uint16_t chatPort() const;
    std::uint16_t webPort() const;
    AccountStore& accounts();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parley::server
