// Arbitrary request bytes into one connection of the reference server's
// account web pages. Whatever the bytes, the conversation answers with whole
// HTTP/1.1 responses, holds no more unread bytes than its limits allow, stays
// silent once it has closed, and gives the same answer bytes however the
// bytes are cut into arrivals (the first input byte picks one cutting; the
// other is the whole input at once). The reader may refuse a malformed header
// as soon as it sees it or only at the header's end, so both conversations
// end with an empty line, which completes any header under way; and a header
// both malformed and too long may be refused for either fault first, so a
// last answer that refuses (4xx, then the close) may differ in its status.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "accounts.h"
#include "web/exchange.h"

namespace {

using parley::server::Account;
using parley::server::AccountStore;
using parley::server::web::Exchange;
using parley::server::web::HttpLimits;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "server_web_fuzz: %s\n", what);
        std::abort();
    }
}

constexpr HttpLimits kLimits{1024, 4096};

struct Conversation {
    std::string answered;
    bool closed = false;
};

constexpr std::string_view kEmptyLine = "\r\n\r\n";

// The input in arrivals of `chunk` bytes, then the empty line.
std::vector<std::string_view> arrivals(std::string_view input, std::size_t chunk) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < input.size(); at += chunk) out.push_back(input.substr(at, chunk));
    out.push_back(kEmptyLine);
    return out;
}

Conversation converse(std::string_view input, std::size_t chunk) {
    AccountStore accounts;
    accounts.add(Account{"alice", "secret", ""});
    accounts.add(Account{"bob", "hunter22", ""});
    Exchange exchange(accounts, "test.example", kLimits);
    Conversation c;
    for (std::string_view arrival : arrivals(input, chunk)) {
        const auto reply = exchange.feed(arrival);
        if (c.closed) check(reply.bytes.empty() && reply.close, "bytes answered after the close");
        if (!reply.bytes.empty()) {
            check(reply.bytes.rfind("HTTP/1.1 ", 0) == 0, "an answer that is not a status line");
        }
        c.answered += reply.bytes;
        c.closed = c.closed || reply.close;
        check(c.closed == exchange.ended(), "ended() disagrees with the replies");
        check(exchange.buffered() <= kLimits.headerBytes + kLimits.bodyBytes + std::max(chunk, kEmptyLine.size()),
              "more bytes held than the limits allow");
    }
    return c;
}

// Both end with a refusal and agree on everything before it.
bool refusalOnlyDiffers(std::string_view a, std::string_view b) {
    constexpr std::string_view kStatus = "HTTP/1.1 ";
    const std::size_t lastA = a.rfind(kStatus), lastB = b.rfind(kStatus);
    if (lastA == std::string_view::npos || lastB == std::string_view::npos) return false;
    const auto refuses = [&](std::string_view answer) { return answer.substr(kStatus.size(), 1) == "4"; };
    return a.substr(0, lastA) == b.substr(0, lastB) && refuses(a.substr(lastA)) && refuses(b.substr(lastB));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Conversation cut = converse(input, chunk);
    const Conversation whole = converse(input, input.empty() ? 1 : input.size());
    const bool same = cut.answered == whole.answered ||
                      (cut.closed && whole.closed && refusalOnlyDiffers(cut.answered, whole.answered));
    if (!same) {
        std::fprintf(stderr, "cut in %zu-byte arrivals:\n%s\nat once:\n%s\n", chunk, cut.answered.c_str(),
                     whole.answered.c_str());
    }
    check(same, "the answer depends on how the bytes arrived");
    check(cut.closed == whole.closed, "the close depends on how the bytes arrived");
    return 0;
}
