// The metrics address: GET /metrics answers with what `scrape` writes (in
// Prometheus' text format), GET /healthz with 200 while the server serves;
// anything else with 404. It runs on the loop of whoever keeps the numbers,
// so `scrape` reads them on their own thread. Each connection gets one
// answer and is closed; at most `kConnections` are held at once and each
// for `kRequestTime` at most, so a scraper that never sends costs nothing
// lasting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <asio.hpp>

#include "listener.h"

namespace parley::server::metrics {

class MetricsEndpoint {
public:
    using Scrape = std::function<std::string()>;
    static constexpr std::size_t kConnections = 16;
    static constexpr std::chrono::seconds kRequestTime{10};

    MetricsEndpoint(asio::io_context& io, Scrape scrape);
    ~MetricsEndpoint();

    // Binds (throws std::runtime_error naming the address when it cannot)
    // and serves on the io_context.
    void start(const std::string& address, std::uint16_t port);
    // On the io thread: stops listening and closes every connection.
    void stop();
    std::uint16_t port() const { return listener_.port(); }

private:
    struct Connection;
    void serve(asio::ip::tcp::socket socket);
    void read(const std::shared_ptr<Connection>& c);
    void answer(const std::shared_ptr<Connection>& c, int status, const std::string& type,
                const std::string& body);
    void end(const std::shared_ptr<Connection>& c);

    Listener listener_;
    Scrape scrape_;
    std::vector<std::shared_ptr<Connection>> open_;
};

}  // namespace parley::server::metrics
