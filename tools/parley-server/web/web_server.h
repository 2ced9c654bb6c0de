// The account web server: the registration and members pages that the
// control's account service talks to (login with UID and TKT cookies,
// sign-up, password change). One server plays both the registration and the
// members host; the pages are in account_pages.h.
//
// It runs on an Asio loop of its own thread, each connection a few handlers
// on it, so a slow client holds nothing but its own connection:
// - every request must arrive whole (headers and body) within
//   `requestTimeout` of the moment the server starts waiting for it (the
//   accept, or the end of the previous answer); a connection that has not
//   delivered one by then is closed;
// - one client address holds at most `connectionsPerAddress` connections at
//   once; a further one gets a 503 and is closed;
// - all addresses together hold at most `maxConnections`, and never so many
//   that fewer than `reservedDescriptors` of the process's open-file limit
//   are left to the rest of it (the chat server shares the descriptor
//   table): at that cap a new connection closes the oldest one that is not
//   being answered, so clients that send their request at once are still
//   served while idle connections are being piled up;
// - what a connection's bytes are answered with, and when it closes, is
//   decided by its web::Exchange (exchange.h), which holds no I/O: requests
//   answered in the order they came (pipelining included); a request the
//   parser refuses (conflicting Content-Length headers, a malformed line)
//   gets a 400 and the connection is closed after it, as after
//   "Connection: close". The next read waits until the answers are sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "accounts.h"
#include "parleybot/settings.h"
#include "web/http_request.h"
#include "web/status_counts.h"

namespace parley::server {

struct WebOptions {
    std::chrono::milliseconds requestTimeout{10000};
    std::size_t connectionsPerAddress = 8;
    std::size_t maxConnections = 256;
    std::size_t reservedDescriptors = 256;  // of the open-file limit, for everything else
    std::chrono::milliseconds acceptPause{100};  // when out of descriptors
    web::HttpLimits limits;
    // The live page of the world under /world (web_ui/): off unless asked.
    // A page that opens the event stream first gets the world's snapshot:
    // `worldSnapshot` is called on the web server's thread with a function
    // to hand the snapshot's JSON to, which may be called on any thread.
    bool worldPages = false;
    std::function<void(std::function<void(std::string)>)> worldSnapshot;
    // A page that reads its stream more slowly than the world's events come
    // is dropped once this much waits for it (it reconnects and starts from
    // a snapshot).
    std::size_t streamBacklogBytes = 1u << 20;
};

class WebServer {
public:
    // cookieDomain: the domain the login cookies name; the control finds a
    // cookie's end by it, so it must match the control's setting.
    WebServer(AccountStore& accounts, std::string bindAddress, std::uint16_t port,
              std::string cookieDomain = parleybot::Settings{}.cookieDomain,
              WebOptions options = {});
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens and serves on a thread of its own; returns once listening.
    // Throws std::runtime_error naming the address and port when they
    // cannot be bound.
    void start();
    void stop();
    std::uint16_t port() const;
    // The number of connections it holds at most: maxConnections, or less
    // where the open-file limit leaves less beside the reserve. Known once
    // started.
    std::size_t connectionCap() const;

    // Hands one event of the world (a JSON text of one line) to every open
    // event stream. Any thread may call it; the events go out in the order
    // of the calls.
    void publishWorld(std::string json);
    // The answers so far by status (any thread may read them).
    const web::StatusCounts& statusCounts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parley::server
