// The reference chat server (the parley-server program) under a hostile
// crowd: hundreds of connections at once that send random bytes, announce
// oversized frames, stop half way through the handshake, or log in and
// flood rooms of their own with valid commands, beside 20 well-behaved bots
// that talk in a room of theirs. The server stays up, the well-behaved bots
// hear every talk of their room, and the server's peak memory stays below a
// stated bound. Loopback only; bounded in count and time.
//
// PARLEYBOT_SERVER_UNDER_TEST may name another parley-server program (a
// release build, to measure it); the figures are printed either way.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <asio.hpp>
#include <fstream>
#include <random>
#include <set>

#include "child_process.h"
#include "e2e_support.h"
#include "server_login_frames.h"

namespace parleybot::e2e {
namespace {

using asio::ip::tcp;

constexpr int kCalmBots = 20;
constexpr int kCalmTalks = 5;
constexpr int kFloodTalks = 200;
constexpr int kHostilePerKind = 250;                  // four kinds: 1,000 connections
constexpr std::size_t kPeakRssBound = 384u << 20;     // under the sanitizers, about 135 MiB seen
constexpr const char* kCalmRoom = "http://rooms.test/calm";

std::string serverProgram() {
    if (const char* other = std::getenv("PARLEYBOT_SERVER_UNDER_TEST")) return other;
    return PARLEY_SERVER_PATH;
}

// A /proc/PID/status figure in bytes ("VmHWM", "VmRSS").
std::size_t memoryOf(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// Lets this process (and the server it starts) hold the crowd's descriptors.
std::size_t raiseOpenFileLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

enum class Hostility { randomBytes, oversizedHeader, halfHandshake };

// A raw connection that misbehaves, then holds on until the server closes it.
struct HostileClient : std::enable_shared_from_this<HostileClient> {
    HostileClient(asio::io_context& io, Hostility kind, unsigned seed) : socket(io), kind(kind), random(seed) {}
    tcp::socket socket;
    Hostility kind;
    std::mt19937 random;
    std::string out;
    std::array<char, 4096> in{};
    bool closedByServer = false;

    void start(std::uint16_t port) {
        auto self = shared_from_this();
        socket.async_connect({asio::ip::address_v4::loopback(), port}, [self](std::error_code ec) {
            if (ec) return;
            self->out = self->firstWords();
            asio::async_write(self->socket, asio::buffer(self->out), [](std::error_code, std::size_t) {});
            self->readUntilClosed();
        });
    }
    std::string firstWords() {
        switch (kind) {
            case Hostility::randomBytes: {
                std::string noise(2048, '\0');
                for (char& c : noise) c = static_cast<char>(random());
                return noise;
            }
            case Hostility::oversizedHeader: return std::string{1, 0, '\xff', '\xff', '\xff'} + std::string(1024, 'x');
            case Hostility::halfHandshake: return parley::server::chat::support::keyAnswer();
        }
        return {};
    }
    void readUntilClosed() {
        auto self = shared_from_this();
        socket.async_read_some(asio::buffer(in), [self](std::error_code ec, std::size_t) {
            if (ec) {
                self->closedByServer = ec != asio::error::operation_aborted;
                return;
            }
            self->readUntilClosed();
        });
    }
};

class HostileCrowdE2E : public ::testing::Test {
protected:
    void SetUp() override {
        const std::size_t limit = raiseOpenFileLimit();
        if (limit < 4 * kHostilePerKind * 2 + 500) GTEST_SKIP() << "open-file limit " << limit << " is too low";
        // The whole crowd comes from 127.0.0.1, most of it never logging in.
        server_.emplace(std::vector<std::string>{serverProgram(), "--port", "0", "--no-web",
                                                 "--login-connections-per-address", "5000"});
        const auto first = server_->line(10s);
        ASSERT_TRUE(first) << server_->errors(1s);
        // "chat server listening on ADDRESS:PORT"
        const auto colon = first->rfind(':');
        ASSERT_NE(colon, std::string::npos) << *first;
        port_ = static_cast<std::uint16_t>(std::stoi(first->substr(colon + 1)));
    }

    std::optional<Child> server_;
    std::uint16_t port_ = 0;
    Loop loop;
};

TEST_F(HostileCrowdE2E, WellBehavedBotsHearEveryTalkWhileTheCrowdAttacks) {
    std::vector<std::unique_ptr<TestBot>> calm, flooders;
    for (int i = 0; i < kCalmBots; ++i) calm.push_back(std::make_unique<TestBot>(loop));
    for (int i = 0; i < kHostilePerKind; ++i) flooders.push_back(std::make_unique<TestBot>(loop));

    for (int i = 0; i < kCalmBots; ++i) {
        auto& b = calm[i]->bot;
        b.Connect("127.0.0.1", port_, "calm" + std::to_string(i), "", "", {}, {}, {}, {}, {}, 0, true);
    }
    ASSERT_TRUE(loop.runUntil([&] {
        return std::all_of(calm.begin(), calm.end(), [](auto& b) { return b->bot.Connected(); });
    }, 20s));
    for (auto& b : calm) b->bot.rmgotoURL(kCalmRoom, 1, true);
    ASSERT_TRUE(loop.runUntil([&] {
        return std::all_of(calm.begin(), calm.end(), [](auto& b) { return b->events.count(DispatchId::roomChange) > 0; });
    }, 20s));

    // The crowd, all at once.
    std::vector<std::shared_ptr<HostileClient>> hostile;
    for (int i = 0; i < 3 * kHostilePerKind; ++i) {
        hostile.push_back(std::make_shared<HostileClient>(loop.io, static_cast<Hostility>(i % 3), static_cast<unsigned>(i)));
        hostile.back()->start(port_);
    }
    for (int i = 0; i < kHostilePerKind; ++i) {
        flooders[i]->bot.Connect("127.0.0.1", port_, "flood" + std::to_string(i), "", "", {}, {}, {}, {}, {}, 0, true);
    }
    std::size_t floodTalks = 0;
    ASSERT_TRUE(loop.runUntil([&] {
        for (int i = 0; i < kHostilePerKind; ++i) {
            auto& f = *flooders[i];
            if (!f.bot.Connected() || f.events.count(DispatchId::Connected) != 1 || f.messages.size() == 1) continue;
            f.messages.push_back("flooding");  // marks this flooder as started
            f.bot.rmgotoURL("http://rooms.test/flood" + std::to_string(i), 1, true);
            for (int k = 0; k < kFloodTalks; ++k, ++floodTalks) f.bot.actTalk("flood " + std::to_string(k), "");
        }
        return floodTalks >= std::size_t{kHostilePerKind} * kFloodTalks;
    }, 30s)) << floodTalks << " flood talks sent";

    // Meanwhile the calm room talks.
    for (int k = 0; k < kCalmTalks; ++k)
        for (int i = 0; i < kCalmBots; ++i) calm[i]->bot.actTalk("calm " + std::to_string(i) + " " + std::to_string(k), "");
    // The distinct talks of the other calm bots that bot i heard, and
    // whether it heard any of them twice.
    bool heardTwice = false;
    auto calmHeard = [&](int i) {
        std::set<std::string> heard;
        const std::string own = "calm " + std::to_string(i) + " ";
        for (const auto& t : calm[i]->talks()) {
            if (t.text.rfind("calm ", 0) != 0 || t.text.rfind(own, 0) == 0) continue;
            heardTwice |= !heard.insert(t.text).second;
        }
        return heard.size();
    };
    const std::size_t expected = (kCalmBots - 1) * kCalmTalks;
    const bool allHeard = loop.runUntil([&] {
        for (int i = 0; i < kCalmBots; ++i)
            if (calmHeard(i) < expected) return false;
        return true;
    }, 30s);
    loop.runFor(200ms);  // and nothing twice
    std::size_t heard = 0;
    for (int i = 0; i < kCalmBots; ++i) heard += calmHeard(i);

    const std::size_t peak = memoryOf(server_->pid(), "VmHWM");
    const std::size_t now = memoryOf(server_->pid(), "VmRSS");
    std::size_t closedByServer = 0;
    for (auto& h : hostile) closedByServer += h->closedByServer;
    std::printf("[ crowd    ] %zu raw hostile connections (%zu closed by the server), %d flooders sent %zu talks; "
                "calm talks heard %zu of %zu; server peak RSS %.1f MiB, now %.1f MiB (%s)\n",
                hostile.size(), closedByServer, kHostilePerKind, floodTalks, heard, expected * kCalmBots,
                peak / 1048576.0, now / 1048576.0, serverProgram().c_str());

    EXPECT_TRUE(allHeard);
    EXPECT_EQ(heard, expected * kCalmBots);
    EXPECT_FALSE(heardTwice);
    EXPECT_FALSE(server_->exitCode(0ms)) << "the server ended";
    EXPECT_LT(peak, kPeakRssBound);
    for (auto& h : hostile) {
        std::error_code ignored;
        h->socket.close(ignored);
    }
}

}  // namespace
}  // namespace parleybot::e2e
