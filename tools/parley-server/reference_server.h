// The reference servers as one embeddable object: the chat server and the
// account web server on loopback, each on a port of its own, sharing one
// account store, with an optional scripted crowd. Runs on its own threads;
// start() returns once both listen.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts.h"
#include "chat/pre_login.h"
#include "chat/write_hold.h"
#include "web/web_server.h"

namespace parley::server {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    std::uint16_t chatPort = 0;  // 0: an ephemeral port
    std::uint16_t webPort = 0;   // 0: an ephemeral port
    bool enableWeb = true;
    bool crowd = false;          // simulated occupants in the rooms
    std::vector<Account> accounts;
    std::string accountsFile;    // optional, "name:password" lines
    std::chrono::milliseconds crowdInterval{4000};  // how often the crowd acts on its own
    std::uint32_t seed = 1;      // the crowd's choices
    // A chat connection that has not logged in by then is closed.
    std::chrono::milliseconds loginTimeout{30000};
    // What chat connections may hold before their login; programs that log
    // many bots in from one address at once raise `perAddress`.
    chat::PreLoginLimits preLogin;
    chat::WriteHold writeHold;   // off: every session written at the end of each turn
    WebOptions web;              // the account web server's limits
    // The live page of the world under /world on the web port.
    bool webUi = false;
    // Serve /metrics and /healthz there (metrics/metrics_endpoint.h).
    bool metrics = false;
    std::string metricsAddress = "127.0.0.1";
    std::uint16_t metricsPort = 0;  // 0: an ephemeral port
    // Told what happens in the world, on the server's thread (the event
    // log); each must outlive the server's running.
    std::vector<chat::WorldWatcher*> watchers;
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
    std::uint16_t metricsPort() const;  // 0 without metrics
    AccountStore& accounts();

    // The calls below run on the server's own thread and wait for it; call
    // them after start() and never from inside withWorld.

    // Sends a server advert to the logged-in client of that name; false when
    // there is none.
    bool sendAdvert(const std::string& name, const std::string& url, const std::string& text,
                    const std::string& picUrl, const std::string& picture,
                    const std::string& behaviour);
    // Drops the session of the logged-in client of that name, as a network
    // failure would (the client's room sees it leave).
    bool dropSession(const std::string& name);
    // The names of the clients that have completed their login.
    std::vector<std::string> loggedIn();
    // Runs fn on the server's thread with its World, then sends what it queued.
    void withWorld(const std::function<void(chat::World&)>& fn);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parley::server
