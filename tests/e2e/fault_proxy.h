// A loopback relay between a bot and the reference chat server that a test
// scripts to misbehave on the server's side of the stream: cut the
// connection inside a frame, announce a 16 MiB frame and stall, inject random
// bytes, deliver a burst of frames in one write or one byte at a time, close
// during the handshake, or stop forwarding without closing (a half-open
// peer). It runs on the test's io_context, beside the bot.
//
// The proxy cuts the server's stream into units as the control does (a lone
// 128, or a 5-byte header and its payload) only to find the moment a fault
// begins: after the login reply (kind 131) for the faults of a logged-in
// session, after the first frame for a close in the handshake. It keeps every
// byte it wrote to the client, per connection, so a test can compare the
// units the bot raised with the units that reached it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

namespace parleybot::e2e {

enum class Fault {
    none,               // a plain relay
    cutInFrame,         // after login: half of the next frame, then both sides close
    announceHugeStall,  // after login: a header announcing 16 MiB, a few bytes, then silence
    randomAfterLogin,   // after login: 4 KiB of random bytes, then the relay goes on
    burst,              // after login: 10,000 frames in one write, then the relay goes on
    byteAtATime,        // from the start: every byte of the server's in a write of its own
    closeInHandshake,   // after the server's first frame: both sides close
    halfOpen,           // after login: nothing more is forwarded either way; nothing closes
    closeAfterLogin,    // right after the login's last frame: both sides close
    garbageInLogin,     // after the server's first frame: a frame of a kind no login reply has
    hugeInLogin,        // after the server's first frame: a header announcing 16 MiB, then more
};

class FaultProxy {
public:
    FaultProxy(asio::io_context& io, std::uint16_t serverPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    std::uint16_t port() const;
    // The fault for connections accepted from now on.
    void arm(Fault fault);

    // How many connections the proxy has accepted.
    std::size_t connections() const;
    // Every byte written to the client on connection n (from 0).
    const std::string& sentToClient(std::size_t n) const;
    // Whether the fault of connection n has begun.
    bool faultBegun(std::size_t n) const;

    // The frame a burst repeats: one that every logged-in control accepts and
    // ignores (a direct command of a kind no handler takes).
    static std::string burstFrame();
    static constexpr std::size_t kBurstFrames = 10'000;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The units a control cuts from a byte stream, in order, and the bytes left
// over: single bytes 128, then frames by their 24-bit length.
struct StreamCut {
    std::vector<std::string> units;
    std::string rest;
};
StreamCut cutUnits(const std::string& stream);

}  // namespace parleybot::e2e
