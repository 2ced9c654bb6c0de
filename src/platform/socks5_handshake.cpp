// The SOCKS5 client handshake; the rules are in the header.
#include "platform/socks5_handshake.h"

#include <arpa/inet.h>

#include <array>

namespace parleybot::socks5 {

namespace {

constexpr char kVersion = 5;
constexpr char kCredentialsVersion = 1;  // of the RFC 1929 sub-negotiation
constexpr char kNoAuthentication = 0;
constexpr char kUserPassword = 2;
// Unlike the char constants, which go into braced std::string lists, this is compared with
// byteAt()'s 0 to 255 and so has to be unsigned.
constexpr unsigned char kNoAcceptable = 0xFF;
constexpr char kConnect = 1;
constexpr char kIPv4 = 1, kName = 3, kIPv6 = 4;

// Going through unsigned char keeps a byte of 0x80 or more positive where char is signed; a length
// byte of 200 reads as 200, not as a huge number.
unsigned byteAt(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// High byte first, as the protocol sends ports: 1080 is 0x0438 and becomes 04 38.
std::string u16(std::uint16_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

// A length-prefixed field of at most 255 bytes.
std::string short8(std::string_view s) { return static_cast<char>(s.size()) + std::string(s); }

}  // namespace

// The texts are indexed by the number of the Error, so their order must follow the enum. A new
// error needs its text at the same position and a larger array size; a missing text would leave an
// empty entry at the end.
std::string_view describe(Error e) {
    static constexpr std::array<std::string_view, 19> kTexts{
        "no error",
        "the SOCKS5 proxy reports a general failure",
        "the SOCKS5 proxy does not allow this connection",
        "the SOCKS5 proxy cannot reach the network",
        "the SOCKS5 proxy cannot reach the host",
        "the host refused the SOCKS5 proxy's connection",
        "the SOCKS5 proxy's connection timed out (TTL expired)",
        "the SOCKS5 proxy does not support CONNECT",
        "the SOCKS5 proxy does not support the address type",
        "the SOCKS5 proxy answered with an unknown reply code",
        "the proxy does not speak SOCKS5",
        "the SOCKS5 proxy accepts none of our authentication methods",
        "the SOCKS5 proxy refused the user name or password",
        "the SOCKS5 proxy sent a malformed reply",
        "the SOCKS5 user name and password must each be 1 to 255 bytes",
        "the host name is too long for SOCKS5 (1 to 255 bytes)",
        "the SOCKS5 proxy closed the connection before replying",
        "the SOCKS5 proxy closed the connection in the middle of its reply",
        "the SOCKS5 proxy did not answer in time",
    };
    // A negative value becomes a very large index here and gets the fallback text.
    const auto i = static_cast<std::size_t>(e);
    return i < kTexts.size() ? kTexts[i] : "unknown SOCKS5 error";
}

Handshake::Handshake(std::string targetHost, std::uint16_t targetPort, std::string user,
                     std::string password)
    : host_(std::move(targetHost)),
      port_(targetPort),
      user_(std::move(user)),
      password_(std::move(password)) {}

// Lengths are checked before a byte is sent, because names and credentials travel behind a
// one-byte length that short8() writes without a check. The state stays at greeting; receive()
// moves it on.
std::string Handshake::greeting() {
    if (host_.empty() || host_.size() > 255) return fail(Error::targetTooLong);
    if (user_.empty()) return {kVersion, 1, kNoAuthentication};
    if (user_.size() > 255 || password_.empty() || password_.size() > 255)
        return fail(Error::credentialsTooLong);
    // The second byte counts the methods after it, so it has to change together with the list.
    return {kVersion, 2, kNoAuthentication, kUserPassword};
}

// Each waiting state: the reply it waits for (its length is replyLength())
// and what to do with it once whole.
struct Handshake::Step {
    State state;
    // Called only once replyLength() bytes are in in_, so it may index them unchecked. It must
    // move state_ on, or the loop in receive() would run it again on whatever comes next.
    std::string (Handshake::*onReply)();
};

// Handles as many replies as the bytes complete and joins the answers. With a user name set, the
// chunk 05 02 01 00 yields the credentials and then the CONNECT request in one string.
std::string Handshake::receive(std::string_view bytes) {
    static constexpr std::array<Step, 3> kSteps{{
        {State::greeting, &Handshake::onMethodChosen},
        {State::authenticating, &Handshake::onCredentialsAnswer},
        {State::connecting, &Handshake::onConnectReply},
    }};
    // Bytes are kept in every state; once done, they are the target's and wait for
    // takeTargetBytes().
    in_.append(bytes);
    std::string out;
    for (;;) {
        const Step* step = nullptr;
        for (const auto& s : kSteps)
            if (s.state == state_) step = &s;
        if (!step) return out;  // done or failed: nothing more is read here
        // The version byte is checked first, so a peer that is no SOCKS5
        // proxy fails at once instead of leaving us waiting for more.
        if (!in_.empty()) {
            // Worked out anew each round, since the handler of the round before may have changed
            // state_.
            const unsigned expected = state_ == State::authenticating ? kCredentialsVersion : kVersion;
            if (byteAt(in_, 0) != expected) return out + fail(Error::notSocks5);
        }
        const std::size_t need = replyLength();
        // The test for 0 is needed on its own: no size is below 0, so a handler would otherwise
        // run on a reply still too short to index.
        if (need == 0 || in_.size() < need) return out;
        out += (this->*step->onReply)();
    }
}

std::size_t Handshake::replyLength() const {
    switch (state_) {
        case State::greeting:
        case State::authenticating:
            return 2;
        // The fifth byte is the length when the address is a name. The shortest valid reply, one
        // with an empty name, has 7 bytes, so waiting for five delays no valid reply.
        case State::connecting:
            // VER REP RSV ATYP, the bound address, its port.
            if (in_.size() < 5) return 0;
            switch (in_[3]) {
                case kIPv4:
                    return 4 + 4 + 2;
                case kIPv6:
                    return 4 + 16 + 2;
                case kName:
                    // A 9-byte name makes a reply of 4 + 1 + 9 + 2 = 16 bytes.
                    return 4 + 1 + byteAt(in_, 4) + 2;
                default:
                    return 4;  // onConnectReply refuses the address type
            }
        default:
            return 0;
    }
}

std::string Handshake::onMethodChosen() {
    const unsigned method = byteAt(in_, 1);
    // The reply leaves in_ before the next state begins, so that the next reply starts at index 0,
    // where receive() looks for its version byte.
    in_.erase(0, 2);
    if (method == kNoAuthentication) {
        state_ = State::connecting;
        return connectRequest();
    }
    // Without a user name this method was not offered, so a proxy that picks it falls through to
    // badReply.
    if (method == static_cast<unsigned>(kUserPassword) && !user_.empty()) {
        state_ = State::authenticating;
        // User "bob" with password "pw" goes out as 01 03 b o b 02 p w.
        return kCredentialsVersion + short8(user_) + short8(password_);
    }
    if (method == kNoAcceptable) return fail(Error::noAcceptableMethod);
    return fail(Error::badReply);  // a method we did not offer
}

std::string Handshake::onCredentialsAnswer() {
    const unsigned status = byteAt(in_, 1);
    in_.erase(0, 2);
    if (status != 0) return fail(Error::credentialsRefused);
    state_ = State::connecting;
    return connectRequest();
}

std::string Handshake::onConnectReply() {
    const unsigned reply = byteAt(in_, 1);
    const char type = in_[3];
    // Looked at before the reserved byte and the address type, so a refusal keeps its own reason
    // even if the rest is odd. Code 5 becomes connectionRefused, code 9 unknownReply.
    if (reply != 0) return fail(reply <= 8 ? static_cast<Error>(reply) : Error::unknownReply);
    if (byteAt(in_, 2) != 0 || (type != kIPv4 && type != kIPv6 && type != kName))
        return fail(Error::badReply);
    // This must come before the state changes: replyLength() answers 0 once state_ is done, and
    // the reply would stay in front of the target's bytes.
    in_.erase(0, replyLength());
    state_ = State::done;
    return {};
}

// Tries the host as an IPv4 literal, then as IPv6, and otherwise sends it as a name. Host "abc"
// with port 80 gives 05 01 00 03 03 61 62 63 00 50.
std::string Handshake::connectRequest() {
    std::string request{kVersion, kConnect, 0};
    std::array<unsigned char, 16> address{};
    // inet_pton returns 1 only for a valid literal and writes it in network order, so the bytes
    // are copied as they are.
    if (::inet_pton(AF_INET, host_.c_str(), address.data()) == 1) {
        request += kIPv4;
        request.append(reinterpret_cast<const char*>(address.data()), 4);
    } else if (::inet_pton(AF_INET6, host_.c_str(), address.data()) == 1) {
        request += kIPv6;
        request.append(reinterpret_cast<const char*>(address.data()), 16);
    } else {
        request += kName;
        request += short8(host_);
    }
    return request + u16(port_);
}

// Returns an empty string so that callers can fail and return in one statement. Clearing in_ also
// makes midReply() false.
std::string Handshake::fail(Error e) {
    state_ = State::failed;
    error_ = e;
    in_.clear();
    return {};
}

// Before done, the buffer may hold part of a reply, so it is left alone.
std::string Handshake::takeTargetBytes() {
    if (state_ != State::done) return {};
    std::string out;
    out.swap(in_);
    return out;
}

}  // namespace parleybot::socks5
