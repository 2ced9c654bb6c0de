// Shared helpers of the end-to-end tests: a reference server on loopback
// with known accounts, an io_context loop that runs until a condition holds
// (bounded by a deadline), and a bot on the Asio platform whose events are
// recorded.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <asio/io_context.hpp>

#include "fakes.h"
#include "parleybot/ParleyBot.h"
#include "parleybot/runner.h"
#include "parleybot/asio.h"
#include "parley-server/reference_server.h"

namespace parleybot::e2e {

using namespace std::chrono_literals;

// The accounts every test server knows (name, password); their passies are
// AccountStore::passyOf(name, password).
struct TestAccount {
    const char* name;
    const char* password;
};
inline constexpr TestAccount kAlice{"Alice", "wonderland"};
inline constexpr TestAccount kBob{"Bob", "builder"};
std::string passyOf(const TestAccount& account);

// A started reference server (chat and web on ephemeral loopback ports)
// that knows kAlice and kBob.
std::unique_ptr<parley::server::ReferenceServer> startServer(bool crowd = false);
// A loopback port where nothing listens (it was free a moment ago).
std::uint16_t closedPort();
std::unique_ptr<parley::server::ReferenceServer> startServer(parley::server::ServerOptions options);

// The one io_context of a test; every bot of the test runs on it.
class Loop {
public:
    asio::io_context io;

    // Runs the loop until `done` holds or the deadline passes; `done` is
    // checked after every handler. Returns done().
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = 5s);
    // Runs the loop for a while (to show that something does not happen).
    void runFor(std::chrono::milliseconds time);
};

class TestBot {
public:
    explicit TestBot(Loop& loop, Settings settings = {});

    Loop& loop;
    AsioSocket socket;
    AsioHost host;
    testing::RecordingEvents events;
    ParleyBot bot;
    std::vector<std::error_code> closes;     // what the socket told the host program
    std::vector<std::string> diagnostics;
    std::vector<std::string> messages;       // showMessage texts

    // Connects in account form (name, passy) and waits until logged in.
    bool loginAccount(std::uint16_t port, const TestAccount& account);
    // Connects as a guest and waits until logged in.
    bool loginGuest(std::uint16_t port, const std::string& name);
    // Waits until `count` events of this id have been recorded.
    bool waitFor(DispatchId id, std::size_t count = 1, std::chrono::milliseconds deadline = 5s);
    // Waits until an actTalking with this message has been recorded.
    bool waitForTalk(const std::string& message, std::chrono::milliseconds deadline = 5s);
    // The actTalking events, as (sidFrom, sidTo, Messagetxt, Gesturetxt).
    struct Talk {
        std::string from, to, text, gesture;
    };
    std::vector<Talk> talks() const;
    // The names of the occupants this bot has seen enter (usrEnterance).
    std::vector<std::string> entered() const;
    bool sawEnter(const std::string& name) const;
};

// Login details of a Runner that is never started (port 9 is never contacted).
inline LoginDetails nowhere() {
    LoginDetails d;
    d.host = "127.0.0.1";
    d.port = 9;
    d.user = "nobody";
    d.passy = "P";
    return d;
}

// Alice's login with her passy, at the chat server on loopback `port`.
inline LoginDetails aliceLogin(std::uint16_t port) {
    LoginDetails d;
    d.host = "127.0.0.1";
    d.port = port;
    d.user = kAlice.name;
    d.passy = passyOf(kAlice);
    return d;
}

// A guest's login under `name`, at the chat server on loopback `port`.
inline LoginDetails guestLogin(std::uint16_t port, std::string name) {
    LoginDetails d;
    d.host = "127.0.0.1";
    d.port = port;
    d.user = std::move(name);
    d.guest = true;
    return d;
}

}  // namespace parleybot::e2e
