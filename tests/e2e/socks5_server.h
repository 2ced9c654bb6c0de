// microsocks, a real SOCKS5 proxy, started on a free loopback port for a
// test and stopped (its process, by its id) at the end.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <string>
#include <vector>

namespace parleybot::e2e {

inline constexpr const char* kMicrosocks = "/usr/bin/microsocks";

inline std::uint16_t freeLoopbackPort(asio::io_context& io) {
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

// microsocks on 127.0.0.1, listening once the constructor returns; stopped
// (its process, by its id) on destruction.
class Socks5Server {
public:
    Socks5Server(asio::io_context& io, const std::string& user = {},
                 const std::string& password = {})
        : port_(freeLoopbackPort(io)) {
        std::vector<std::string> args = {kMicrosocks, "-i", "127.0.0.1", "-p",
                                         std::to_string(port_)};
        if (!user.empty()) args.insert(args.end(), {"-u", user, "-P", password});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execv(kMicrosocks, argv.data());
            ::_exit(127);
        }
        // Bounded wait until it accepts connections.
        for (int i = 0; i < 200 && !listening(io); ++i) ::usleep(10'000);
    }
    ~Socks5Server() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::uint16_t port() const { return port_; }
    bool ready = false;

private:
    bool listening(asio::io_context& io) {
        asio::ip::tcp::socket probe(io);
        asio::error_code ec;
        probe.connect({asio::ip::make_address("127.0.0.1"), port_}, ec);
        return ready = !ec;
    }
    std::uint16_t port_;
    pid_t pid_ = -1;
};

inline bool microsocksInstalled() { return ::access(kMicrosocks, X_OK) == 0; }

}  // namespace parleybot::e2e
