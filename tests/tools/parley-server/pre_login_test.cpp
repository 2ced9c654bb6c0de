// What chat connections may hold before their login: their share per client
// address (IPv6 by /64), and the total of their bytes, past which the oldest
// holders are closed first.
#include <gtest/gtest.h>

#include <vector>

#include "chat/pre_login.h"

namespace parley::server::chat {
namespace {

asio::ip::address at(const char* text) { return asio::ip::make_address(text); }

TEST(PreLogin, OneClientAddressHoldsItsShareAndAnIPv6ClientIsItsSlash64) {
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        bool sameClient;
    } cases[] = {
        {"one IPv4 address", "127.0.0.9", "127.0.0.9", true},
        {"two IPv4 addresses", "127.0.0.9", "127.0.0.10", false},
        {"one /64", "2001:db8:1:2::1", "2001:db8:1:2:ffff::7", true},
        {"two /64s", "2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"an IPv4-mapped address is the IPv4 one", "::ffff:10.0.0.1", "10.0.0.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PreLogin pre({.unitBytes = 1024, .totalBytes = 1 << 20, .perAddress = 2});
        pre.enter(1, at(c.first));
        pre.enter(2, at(c.first));
        EXPECT_FALSE(pre.roomFor(at(c.first)));
        EXPECT_EQ(pre.roomFor(at(c.second)), !c.sameClient);
        pre.leave(1);  // logged in, or closed
        EXPECT_TRUE(pre.roomFor(at(c.second)));
    }
}

TEST(PreLogin, PastTheTotalTheOldestHoldersAreClosedFirst) {
    PreLogin pre({.unitBytes = 1024, .totalBytes = 3000, .perAddress = 100});
    for (ClientId id = 1; id <= 5; ++id) pre.enter(id, at("127.0.0.1"));
    EXPECT_EQ(pre.holds(2, 1000), std::vector<ClientId>{});
    EXPECT_EQ(pre.holds(1, 0), std::vector<ClientId>{}) << "one that holds nothing";
    EXPECT_EQ(pre.holds(3, 1000), std::vector<ClientId>{});
    EXPECT_EQ(pre.holds(4, 1000), std::vector<ClientId>{}) << "at the total, not past it";
    EXPECT_EQ(pre.totalHeld(), 3000u);
    // 5 takes it past: 2 is the oldest holder (1 holds nothing).
    EXPECT_EQ(pre.holds(5, 1), std::vector<ClientId>{2});
    pre.leave(2);
    EXPECT_EQ(pre.totalHeld(), 2001u);
    // A holder that grows past it alone closes the older ones, then itself.
    EXPECT_EQ(pre.holds(5, 5000), (std::vector<ClientId>{3, 4, 5}));
    for (ClientId id : {3, 4, 5}) pre.leave(id);
    EXPECT_EQ(pre.totalHeld(), 0u);
    EXPECT_TRUE(pre.counts(1));
    pre.leave(1);
    EXPECT_EQ(pre.waiting(), 0u);
}

}  // namespace
}  // namespace parley::server::chat
