// A bot's metrics address: GET /metrics answers with what `scrape` writes,
// GET /healthz with 200 while `healthy` says so (503 otherwise), anything
// else with 404. It runs on the bot's loop, so both read the bot's numbers
// on their own thread. One answer per connection, then it closes; at most
// kConnections held at once, each for kRequestTime at most, so a scraper
// that never sends costs nothing lasting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace parleybot::detail {

class MetricsServer {
public:
    using Scrape = std::function<std::string()>;
    using Healthy = std::function<bool()>;
    static constexpr std::size_t kConnections = 16;
    static constexpr std::chrono::seconds kRequestTime{10};
    static constexpr std::size_t kRequestBytes = 8 * 1024;

    MetricsServer(asio::io_context& io, Scrape scrape, Healthy healthy);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Listens on "HOST:PORT" ("[::1]:9100"; port 0: any free one). Throws
    // parleybot::Error naming the address when it cannot.
    void listen(const std::string& address);
    std::uint16_t port() const { return port_; }

private:
    struct Connection;
    void accept();
    void read(const std::shared_ptr<Connection>& c);
    void answer(const std::shared_ptr<Connection>& c, std::string_view head);
    void end(const std::shared_ptr<Connection>& c);

    asio::io_context& io_;
    asio::ip::tcp::acceptor acceptor_;
    Scrape scrape_;
    Healthy healthy_;
    std::uint16_t port_ = 0;
    std::vector<std::shared_ptr<Connection>> open_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The request line's path ("/metrics" of "GET /metrics?x HTTP/1.1"), or ""
// when the head is no GET request.
std::string requestedPath(std::string_view head);

}  // namespace parleybot::detail
