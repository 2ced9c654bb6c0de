// Socks5Proxy::fromUrl: what a proxy address gives, and that a refused one
// is named in the error without the secret a user may have put in it.
#include <gtest/gtest.h>

#include <string>

#include "parleybot/asio.h"
#include "parleybot/errors.h"

using parleybot::InvalidArgument;
using parleybot::Socks5Proxy;

TEST(Socks5ProxyAddress, HostAndPort) {
    struct Case {
        const char* url;
        const char* host;
        std::uint16_t port;
    } cases[] = {
        {"socks5://127.0.0.1:1080", "127.0.0.1", 1080},
        {"socks5h://proxy.test:9050/", "proxy.test", 9050},
        {"socks5://[::1]:1081", "::1", 1081},
        {"socks5://proxy.test", "proxy.test", 1080},
        {"socks5://[fe80::1]", "fe80::1", 1080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const Socks5Proxy p = Socks5Proxy::fromUrl(c.url, "ann", "pw");
        EXPECT_EQ(p.host, c.host);
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.user, "ann");
        EXPECT_EQ(p.password, "pw");
    }
}

TEST(Socks5ProxyAddress, RefusedAddressesAreNamedWithoutTheirUserInfo) {
    struct Case {
        const char* url;
        const char* shown;  // how the error quotes the address
    } cases[] = {
        {"http://proxy.test:8080", "'http://proxy.test:8080'"},
        {"socks5://:1080", "'socks5://:1080'"},
        {"socks5://h:0", "'socks5://h:0'"},
        {"socks5://h:65536", "'socks5://h:65536'"},
        {"socks5://[::1", "'socks5://[::1'"},
        {"socks5://::1:1080", "'socks5://::1:1080'"},
        {"socks5://ann:hunter2@proxy.test:1080", "'socks5://***@proxy.test:1080'"},
        {"socks5://a@b:hunter2@proxy.test", "'socks5://***@proxy.test'"},
        {"ann:hunter2@proxy.test", "'***@proxy.test'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            Socks5Proxy::fromUrl(c.url);
            ADD_FAILURE() << "accepted";
        } catch (const InvalidArgument& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.shown), std::string::npos) << what;
            EXPECT_EQ(what.find("hunter2"), std::string::npos) << what;
        }
    }
}
