// The SOCKS5 client handshake on scripts of proxy bytes: what we send at
// each step, where it ends and why, and the target's bytes that come with
// the last reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/socks5_handshake.h"

using namespace parleybot::socks5;

namespace {

std::string b(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// One chunk from the proxy and what we must answer to it.
struct Exchange {
    std::string fromProxy;
    std::string answer;
};

struct Script {
    const char* what;
    std::string host;
    std::string user, password;
    std::string greeting;
    std::vector<Exchange> exchanges;
    State end;
    Error error;
    std::string targetBytes;
};

const std::string kNoAuthGreeting = b({5, 1, 0});
const std::string kBothGreeting = b({5, 2, 0, 2});
// CONNECT chat.test:7000 by name.
const std::string kConnectByName = b({5, 1, 0, 3, 9}) + "chat.test" + b({0x1B, 0x58});
const std::string kOkReplyV4 = b({5, 0, 0, 1, 127, 0, 0, 1, 0x04, 0x38});
const std::string kCredentials = b({1, 3}) + "ann" + b({6}) + "s3cret";

}  // namespace

TEST(Socks5Handshake, Scripts) {
    const Script scripts[] = {
        {"no authentication", "chat.test", "", "", kNoAuthGreeting,
         {{b({5, 0}), kConnectByName}, {kOkReplyV4, ""}}, State::done, Error::none, ""},
        {"user name and password", "chat.test", "ann", "s3cret", kBothGreeting,
         {{b({5, 2}), kCredentials}, {b({1, 0}), kConnectByName}, {kOkReplyV4, ""}},
         State::done, Error::none, ""},
        {"a proxy that wants no authentication although we hold a user", "chat.test", "ann",
         "s3cret", kBothGreeting, {{b({5, 0}), kConnectByName}, {kOkReplyV4, ""}}, State::done,
         Error::none, ""},
        {"an IPv4 target goes as an address", "127.0.0.1", "", "", kNoAuthGreeting,
         {{b({5, 0}), b({5, 1, 0, 1, 127, 0, 0, 1, 0x1B, 0x58})}, {kOkReplyV4, ""}}, State::done,
         Error::none, ""},
        {"an IPv6 target goes as an address", "::1", "", "", kNoAuthGreeting,
         {{b({5, 0}), b({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1B, 0x58})},
          {kOkReplyV4, ""}},
         State::done, Error::none, ""},
        {"every reply one byte at a time", "chat.test", "ann", "s3cret", kBothGreeting,
         {{b({5}), ""}, {b({2}), kCredentials}, {b({1}), ""}, {b({0}), kConnectByName},
          {b({5}), ""}, {b({0}), ""}, {b({0}), ""}, {b({3}), ""}, {b({4}), ""}, {"prox", ""},
          {b({0}), ""}, {b({1}), ""}},
         State::done, Error::none, ""},
        {"bound address as a name and IPv6, and the target speaking at once", "chat.test", "", "",
         kNoAuthGreeting,
         {{b({5, 0}), kConnectByName},
          {b({5, 0, 0, 3, 2}) + "px" + b({0, 1}) + "HELLO", ""}},
         State::done, Error::none, "HELLO"},
        {"IPv6 bound address", "chat.test", "", "", kNoAuthGreeting,
         {{b({5, 0}), kConnectByName},
          {b({5, 0, 0, 4}) + std::string(16, '\0') + b({0, 1}) + b({0x81}), ""}},
         State::done, Error::none, b({0x81})},
        {"no acceptable method", "chat.test", "", "", kNoAuthGreeting, {{b({5, 0xFF}), ""}},
         State::failed, Error::noAcceptableMethod, ""},
        {"a method we did not offer", "chat.test", "", "", kNoAuthGreeting, {{b({5, 2}), ""}},
         State::failed, Error::badReply, ""},
        {"credentials refused", "chat.test", "ann", "wrong", kBothGreeting,
         {{b({5, 2}), b({1, 3}) + "ann" + b({5}) + "wrong"}, {b({1, 1}), ""}}, State::failed,
         Error::credentialsRefused, ""},
        {"not a SOCKS5 proxy (an HTTP server answers)", "chat.test", "", "", kNoAuthGreeting,
         {{"HTTP/1.1 400 Bad Request\r\n", ""}}, State::failed, Error::notSocks5, ""},
        {"SOCKS4 version byte", "chat.test", "", "", kNoAuthGreeting, {{b({4}), ""}},
         State::failed, Error::notSocks5, ""},
        {"bad credentials-reply version", "chat.test", "ann", "s3cret", kBothGreeting,
         {{b({5, 2}), kCredentials}, {b({5, 0}), ""}}, State::failed, Error::notSocks5, ""},
        {"connection refused by the target", "chat.test", "", "", kNoAuthGreeting,
         {{b({5, 0}), kConnectByName}, {b({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), ""}}, State::failed,
         Error::connectionRefused, ""},
        {"not allowed by the ruleset", "chat.test", "", "", kNoAuthGreeting,
         {{b({5, 0}), kConnectByName}, {b({5, 2, 0, 1, 0, 0, 0, 0, 0, 0}), ""}}, State::failed,
         Error::notAllowed, ""},
        {"a reply code above 8", "chat.test", "", "", kNoAuthGreeting,
         {{b({5, 0}), kConnectByName}, {b({5, 9, 0, 1, 0, 0, 0, 0, 0, 0}), ""}}, State::failed,
         Error::unknownReply, ""},
        {"an unknown bound address type", "chat.test", "", "", kNoAuthGreeting,
         {{b({5, 0}), kConnectByName}, {b({5, 0, 0, 7, 0}), ""}}, State::failed, Error::badReply,
         ""},
        {"a reserved byte that is not zero", "chat.test", "", "", kNoAuthGreeting,
         {{b({5, 0}), kConnectByName}, {b({5, 0, 1, 1, 0, 0, 0, 0, 0, 0}), ""}}, State::failed,
         Error::badReply, ""},
        {"a short connect reply waits", "chat.test", "", "", kNoAuthGreeting,
         {{b({5, 0}), kConnectByName}, {b({5, 0, 0, 1, 127, 0}), ""}}, State::connecting,
         Error::none, ""},
        {"a short method reply waits", "chat.test", "", "", kNoAuthGreeting, {{b({5}), ""}},
         State::greeting, Error::none, ""},
        {"a user name above 255 bytes", "chat.test", std::string(256, 'u'), "pw", "", {},
         State::failed, Error::credentialsTooLong, ""},
        {"a user without a password", "chat.test", "ann", "", "", {}, State::failed,
         Error::credentialsTooLong, ""},
        {"a host name above 255 bytes", std::string(256, 'h'), "", "", "", {}, State::failed,
         Error::targetTooLong, ""},
    };
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.what);
        Handshake h(s.host, 7000, s.user, s.password);
        EXPECT_EQ(h.greeting(), s.greeting);
        for (std::size_t i = 0; i < s.exchanges.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(h.receive(s.exchanges[i].fromProxy), s.exchanges[i].answer);
        }
        EXPECT_EQ(h.state(), s.end);
        EXPECT_EQ(h.error(), s.error) << describe(h.error());
        EXPECT_EQ(h.takeTargetBytes(), s.targetBytes);
        EXPECT_EQ(h.takeTargetBytes(), "");  // handed over once
    }
}

TEST(Socks5Handshake, NothingIsReadAfterItEnds) {
    Handshake failed("chat.test", 7000);
    failed.greeting();
    failed.receive(b({5, 0xFF}));
    EXPECT_EQ(failed.receive(b({5, 0})), "");
    EXPECT_EQ(failed.state(), State::failed);

    Handshake done("chat.test", 7000);
    done.greeting();
    done.receive(b({5, 0}));
    done.receive(kOkReplyV4);
    EXPECT_EQ(done.receive("later"), "");
    EXPECT_EQ(done.state(), State::done);
    EXPECT_EQ(done.takeTargetBytes(), "later");
}

TEST(Socks5Handshake, EveryErrorSaysWhatWentWrong) {
    for (int e = 1; e <= static_cast<int>(Error::targetTooLong); ++e) {
        const auto text = describe(static_cast<Error>(e));
        EXPECT_NE(text.find("SOCKS5"), std::string_view::npos) << e << ": " << text;
    }
}
