// A connection's conversation with the account web server, from the bytes a
// client sends to the bytes it gets back and the decision to close: answers
// in order, a refused request answered and closed, nothing after the end,
// whatever the chunks the bytes arrive in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts.h"
#include "web/exchange.h"

namespace parley::server::web {
namespace {

// The length is computed from the body, so these requests are consistent by construction. Anything
// in extra lands among the headers and must therefore consist of whole lines, each with its own
// CRLF.
std::string post(const std::string& path, const std::string& body, const std::string& extra = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: h\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kGoodLogin = post("/mps/loginreq", "acctname=Alice&passwd=wonderland");
// A wrong password is still answered with status 200, as the table below expects, so the status
// alone does not tell a failed login from a good one.
const std::string kBadLogin = post("/mps/loginreq", "acctname=Alice&passwd=nope");
// With lengths 1 and 2 the body could end after "x" or after "xy". The end of the request is then
// unknown, and nothing behind it can be read as a new one.
const std::string kConflict = "POST /mps/loginreq HTTP/1.1\r\nContent-Length: 1\r\n"
                              "Content-Length: 2\r\n\r\nxy";

// The status codes of the answers in a byte stream, in order.
std::vector<int> statusesIn(const std::string& stream) {
    std::vector<int> out;
    for (std::size_t at = stream.find("HTTP/1.1 "); at != std::string::npos;
         at = stream.find("HTTP/1.1 ", at + 1)) {
        // The searched text is nine characters long, so the three digits start at offset 9:
        // "HTTP/1.1 404" gives 404.
        out.push_back(std::stoi(stream.substr(at + 9, 3)));
    }
    return out;
}

struct ExchangeCase {
    const char* name;
    std::string bytes;
    std::vector<int> statuses;
    bool close;
};

TEST(Exchange, AnswersEachRequestInOrderAndClosesWhereItMust) {
    // Some rows turn on exact bytes. The 30 bytes of the half request end one byte into the Host
    // header. The body over the limit is never sent, so the 413 has to come from the header alone.
    // After a bad login, the first "!" line belongs to that request, while a second one is read as
    // a request line and earns the 400.
    const ExchangeCase cases[] = {
        {"a login", kGoodLogin, {200}, false},
        {"pipelined requests, in order", kGoodLogin + kBadLogin + post("/nosuch", ""),
         {200, 200, 404}, false},
        {"a page that does not exist", "GET / HTTP/1.1\r\n\r\n", {404}, false},
        {"conflicting lengths: 400 and nothing after it", kConflict + kGoodLogin, {400}, true},
        {"answered before a refused request", kGoodLogin + kConflict + kGoodLogin, {200, 400},
         true},
        {"a malformed line", "POST /a HTTP/1.1\r\nNoColon\r\n\r\n" + kGoodLogin, {400}, true},
        {"a body over the limit",
         "POST /a HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", {413}, true},
        {"Connection: close ends it after the answer",
         post("/mps/loginreq", "acctname=Alice&passwd=wonderland", "Connection: close\r\n") +
             kGoodLogin,
         {200}, true},
        {"HTTP/1.0 ends it after the answer",
         "POST /a HTTP/1.0\r\nContent-Length: 0\r\n\r\n" + kGoodLogin, {404}, true},
        {"half a request waits", kGoodLogin.substr(0, 30), {}, false},
        // The bot's account requests end with a "!" line outside the length.
        {"the closing line ends its request", kBadLogin + "!\r\n", {200}, false},
        {"the closing line, then the next request", kBadLogin + "!\r\n" + kGoodLogin + "!\r\n",
         {200, 200}, false},
        {"half the closing line", kBadLogin + "!", {200}, false},
        {"the closing line twice is a request of its own", kBadLogin + "!\r\n!\r\n", {200, 400},
         true},
        {"a \"!\" line before any request is no request", "!\r\n" + kGoodLogin, {400}, true},
    };
    for (const ExchangeCase& c : cases) {
        // Chunks of one byte put a boundary at every position, even inside a CRLF; the last size
        // delivers everything in one call. No row has empty bytes, which would make the chunk zero
        // and the feeding loop endless.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, c.bytes.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", in chunks of " + std::to_string(chunk));
            // Store and exchange are new for each chunk size, because an exchange that has ended
            // would answer nothing in the next run.
            AccountStore accounts;
            accounts.add({"Alice", "wonderland", {}});
            Exchange exchange(accounts, ".example.test");
            std::string sent;
            bool closed = false;
            // Feeding goes on after a close on purpose: rows with a good login behind a refused
            // request need those bytes delivered to show that they get no answer.
            for (std::size_t at = 0; at < c.bytes.size(); at += chunk) {
                const Reply reply = exchange.feed(std::string_view(c.bytes).substr(at, chunk));
                // Checked before closed is updated, since the reply that announces the close may
                // carry the final answer itself.
                EXPECT_FALSE(closed && !reply.bytes.empty()) << "bytes after the close";
                sent += reply.bytes;
                closed = closed || reply.close;
            }
            EXPECT_EQ(statusesIn(sent), c.statuses) << sent;
            EXPECT_EQ(closed, c.close);
            EXPECT_EQ(exchange.ended(), c.close);
            // Searched in all that was sent, so it also shows that a connection staying open never
            // had the header in an earlier answer.
            const bool saysClose = sent.find("Connection: close\r\n") != std::string::npos;
            EXPECT_EQ(saysClose, c.close) << "the last answer tells the client it closes";
        }
    }
}

TEST(Exchange, TheLoginAnswerCarriesTheCookiesOfTheAccount) {
    AccountStore accounts;
    accounts.add({"Alice", "wonderland", {}});
    Exchange exchange(accounts, ".example.test");
    const Reply reply = exchange.feed(kGoodLogin);
    // The expected ticket is computed from the same name and password, not written out. The search
    // text must match to the byte, including the two spaces before "domain".
    const std::string passy = AccountStore::passyOf("Alice", "wonderland");
    EXPECT_NE(reply.bytes.find("TKT=" + passy + "; path=/;  domain=.example.test"),
              std::string::npos)
        << reply.bytes;
    EXPECT_EQ(reply.bytes.find("Connection: close"), std::string::npos);
}

}  // namespace
}  // namespace parley::server::web
