// Arbitrary proxy replies into the client side of the SOCKS5 handshake. The
// handshake never reads past what it was given, ends in done or failed (with
// a reason) or keeps waiting, never moves on from done or failed, and does
// the same whatever the cutting of the proxy's bytes: the bytes it sends,
// its state, its error and the target's first bytes are those of the whole
// input taken at once.
//
// Input: byte 0 picks the arrival size (1 to 16) and, by its top bit,
// whether a user name and password are offered; byte 1 picks the target
// (a name, an IPv4 or an IPv6 literal); the rest is what the proxy sends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/socks5_handshake.h"

namespace {

using namespace parleybot::socks5;

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "socks5_fuzz: %s\n", what);
    std::abort();
}

struct Outcome {
    std::string sent;
    State state = State::greeting;
    Error error = Error::none;
    std::string targetBytes;
};

bool over(State s) { return s == State::done || s == State::failed; }

Outcome shake(const char* target, bool withUser, std::string_view replies, std::size_t chunk) {
    Handshake h(target, 7000, withUser ? "user" : "", withUser ? "secret" : "");
    Outcome o;
    o.sent = h.greeting();
    for (std::size_t at = 0; at < replies.size() && !over(h.state()); at += chunk) {
        o.sent += h.receive(replies.substr(at, chunk));
        check(!(h.state() == State::failed && h.error() == Error::none), "failed without a reason");
    }
    if (over(h.state())) {
        const State final = h.state();
        o.sent += h.receive("");
        check(h.state() == final, "moved on after the end");
    }
    o.state = h.state();
    o.error = h.error();
    if (o.state == State::done) o.targetBytes = h.takeTargetBytes();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t chunk = 1 + (data[0] & 15);
    const bool withUser = (data[0] & 128) != 0;
    const char* const targets[] = {"chat.example", "127.0.0.1", "::1"};
    const char* target = targets[data[1] % 3];
    const std::string_view replies(reinterpret_cast<const char*>(data) + 2, size - 2);

    const Outcome cut = shake(target, withUser, replies, chunk);
    const Outcome whole = shake(target, withUser, replies, replies.empty() ? 1 : replies.size());
    check(cut.state == whole.state, "the state depends on how the bytes arrived");
    check(cut.error == whole.error, "the error depends on how the bytes arrived");
    check(cut.sent == whole.sent, "what is sent depends on how the bytes arrived");
    // Cut, the target's bytes are those of the arrival that completed the
    // reply; whole, all that followed it: the first begin the second.
    if (cut.state == State::done) {
        check(whole.targetBytes.compare(0, cut.targetBytes.size(), cut.targetBytes) == 0,
              "the target's first bytes are not what came right after the reply");
    }
    return 0;
}
