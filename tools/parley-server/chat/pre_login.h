// What connections that have not logged in may hold, kept apart from the
// sessions' I/O so it can be tested without sockets. A connection before its
// login is anyone's: it may send nothing useful and still hold a descriptor
// and a buffer until the login timeout. So:
// - one client address (an IPv6 client by its /64, which one host is
//   usually given whole) holds at most `perAddress` such connections;
// - such a connection may send units of `unitBytes` at most (the login's
//   frames need far less; a logged-in session gets the full frame size);
// - all of them together hold at most `totalBytes` of buffered input; a
//   connection whose bytes take the total past it has the oldest holders
//   closed first, so a flood of new connections cannot keep out a client
//   that is already half way through its login, and vice versa a slow
//   sender cannot hold its bytes for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio/ip/address.hpp>

#include "chat/world.h"

namespace parley::server::chat {

struct PreLoginLimits {
    std::size_t unitBytes = 8 * 1024;    // header included
    std::size_t totalBytes = 32u << 20;
    std::size_t perAddress = 32;
};

// The part of an address that counts as one client: an IPv4 address (an
// IPv4-mapped IPv6 one included) whole, an IPv6 address by its first 64 bits.
std::string clientGroupOf(const asio::ip::address& address);

class PreLogin {
public:
    explicit PreLogin(PreLoginLimits limits) : limits_(limits) {}

    const PreLoginLimits& limits() const { return limits_; }
    // Whether one more connection from `address` may wait for its login.
    bool roomFor(const asio::ip::address& address) const;
    // Counts a new connection against its address.
    void enter(ClientId id, const asio::ip::address& address);
    // The connection holds `bytes` now. Returns the connections to close,
    // oldest first, that bring the total back within its limit (`id`
    // itself among them when it is the oldest holder left).
    std::vector<ClientId> holds(ClientId id, std::size_t bytes);
    // Logged in or closed: no longer counted.
    void leave(ClientId id);

    bool counts(ClientId id) const { return entries_.count(id) != 0; }
    std::size_t totalHeld() const { return total_; }
    std::size_t waiting() const { return entries_.size(); }

private:
    struct Entry {
        std::string group;
        std::size_t held = 0;
    };
    PreLoginLimits limits_;
    std::unordered_map<ClientId, Entry> entries_;
    std::unordered_map<std::string, std::size_t> perGroup_;
    std::map<ClientId, std::size_t> holders_;  // ids grow with accept order: oldest first
    std::size_t total_ = 0;
};

}  // namespace parley::server::chat
