// The client side of a SOCKS5 proxy handshake (RFC 1928, with the user
// name/password method of RFC 1929), without I/O: bytes in, bytes out.
//
// Rules:
// - We greet with the methods we can do: "no authentication" always, and
//   "user name/password" when we hold a user name. The proxy picks one.
// - With user name/password, the proxy must answer our credentials with
//   status 0 before we ask for the connection.
// - We ask the proxy to CONNECT to the target. A host name goes as a name
//   (the proxy resolves it); an IPv4 or IPv6 literal goes as an address.
// - The proxy's reply must say "succeeded"; after it the stream is the
//   target's. Bytes that came with the reply belong to the target
//   (takeTargetBytes).
// - Any other byte ends the handshake as failed, with the reason.
//
// Theory of operation: the driver sends greeting(), then hands every chunk
// it receives to receive(), sends what that returns, and stops when state()
// is done or failed. Each step waits for a reply of known shape; the table
// in the .cpp gives, per step, how long the reply is and what follows it.
// Short reads are fine: bytes are kept until the reply is whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace parleybot::socks5 {

enum class State { greeting, authenticating, connecting, done, failed };

// Why a handshake failed. The reply codes 1 to 8 of RFC 1928 keep their
// numbers; ours follow.
enum class Error : int {
    none = 0,
    generalFailure = 1,
    notAllowed = 2,
    networkUnreachable = 3,
    hostUnreachable = 4,
    connectionRefused = 5,
    ttlExpired = 6,
    commandNotSupported = 7,
    addressTypeNotSupported = 8,
    unknownReply = 9,          // a reply code above 8
    notSocks5 = 10,            // the version byte is not 5 (or 1 in the credentials reply)
    noAcceptableMethod = 11,   // the proxy accepts none of the methods we offered
    credentialsRefused = 12,   // RFC 1929 status other than 0
    badReply = 13,             // a reply that does not parse (reserved byte, address type)
    credentialsTooLong = 14,   // a user name or password above 255 bytes, or an empty one
    targetTooLong = 15,        // a host name above 255 bytes, or an empty one
    closedBeforeReply = 16,    // the proxy hung up before it answered a step
    closedMidReply = 17,       // the proxy hung up with part of a reply sent
    timedOut = 18,             // the proxy did not finish the handshake in time
};

// What the error says, for a person.
std::string_view describe(Error e);

class Handshake {
public:
    // An empty user means no authentication is offered.
    Handshake(std::string targetHost, std::uint16_t targetPort, std::string user = {},
              std::string password = {});

    // The greeting; the first bytes to send. Empty when the handshake failed
    // at once (a value too long to encode).
    std::string greeting();
    // Takes bytes from the proxy; returns the bytes to send now (often none).
    std::string receive(std::string_view bytes);

    State state() const { return state_; }
    // True while part of the proxy's reply to the current step has arrived.
    bool midReply() const { return !in_.empty(); }
    Error error() const { return error_; }
    // After done: the bytes that followed the proxy's reply, handed over once.
    std::string takeTargetBytes();

private:
    struct Step;
    std::string onMethodChosen();
    std::string onCredentialsAnswer();
    std::string onConnectReply();
    std::string connectRequest();
    std::string fail(Error e);
    // How many bytes the reply of the current step needs, or 0 when it
    // cannot tell yet (a connect reply before its address type arrived).
    std::size_t replyLength() const;

    std::string host_;
    std::uint16_t port_;
    std::string user_, password_;
    State state_ = State::greeting;
    Error error_ = Error::none;
    std::string in_;
};

}  // namespace parleybot::socks5
