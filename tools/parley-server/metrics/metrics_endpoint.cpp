/*
 * Answers one small HTTP request per connection, entirely in callbacks on the io_context it is
 * given. The listener hands each socket to serve(), which sets a deadline and starts reading;
 * read() repeats until the request is whole or bad, answer() writes the reply, and end() closes
 * the connection and takes it off open_. The pending callbacks hold a shared_ptr to their
 * Connection, which keeps its buffers alive while an operation uses them. open_ has no lock, so
 * these methods belong on the loop's thread once it runs.
 */
#include "metrics/metrics_endpoint.h"

#include <algorithm>
#include <array>

#include "metrics/exposition.h"
#include "web/http_request.h"

namespace parley::server::metrics {

struct MetricsEndpoint::Connection {
    explicit Connection(asio::ip::tcp::socket s)
        : socket(std::move(s)), deadline(socket.get_executor()) {}
    asio::ip::tcp::socket socket;
    asio::steady_timer deadline;
    web::RequestReader reader{web::HttpLimits{8 * 1024, 0}};
    std::array<char, 2048> in{};
    std::string out;
    bool ended = false;
};

MetricsEndpoint::MetricsEndpoint(asio::io_context& io, Scrape scrape)
    : listener_(io, "metrics server"), scrape_(std::move(scrape)) {}

MetricsEndpoint::~MetricsEndpoint() = default;

void MetricsEndpoint::start(const std::string& address, std::uint16_t port) {
    // open() comes first because it is the step that can fail; nothing is accepted until the port
    // is held.
    listener_.open(address, port);
    listener_.start([this](asio::ip::tcp::socket s) { serve(std::move(s)); });
}

void MetricsEndpoint::stop() {
    listener_.close();
    // Goes through a copy, because end() erases from open_ and would upset a loop over it.
    for (const auto& c : std::vector(open_)) end(c);
}

void MetricsEndpoint::serve(asio::ip::tcp::socket socket) {
    // With 16 connections held, the 17th is closed without an answer.
    if (open_.size() >= kConnections) {
        asio::error_code ignored;
        socket.close(ignored);
        return;
    }
    auto c = std::make_shared<Connection>(std::move(socket));
    open_.push_back(c);
    // Set once and not renewed, so it covers reading, writing and the wait for the client to close
    // together.
    c->deadline.expires_after(kRequestTime);
    c->deadline.async_wait([this, c](const asio::error_code& ec) {
        if (!ec) end(c);
    });
    read(c);
}

void MetricsEndpoint::read(const std::shared_ptr<Connection>& c) {
    c->socket.async_read_some(asio::buffer(c->in), [this, c](const asio::error_code& ec,
                                                             std::size_t n) {
        // Closing the socket in end() still brings a cancelled read back here.
        if (c->ended) return;
        if (ec) {
            end(c);
            return;
        }
        using State = web::RequestReader::State;
        const State state = c->reader.feed(std::string_view(c->in.data(), n));
        if (state == State::needMore) {
            read(c);
        } else if (state == State::bad) {
            answer(c, c->reader.badStatus(), "text/plain", "bad request\n");
        } else {
            const web::HttpRequest& req = c->reader.request();
            // The method is tested before the path, so a POST to an unknown path gets 405 and not
            // 404.
            if (req.method != "GET") {
                answer(c, 405, "text/plain", "GET only\n");
            } else if (req.path == "/metrics") {
                answer(c, 200, std::string(parleybot::metrics::Exposition::kContentType), scrape_());
            } else if (req.path == "/healthz") {
                answer(c, 200, "text/plain", "ok\n");
            } else {
                answer(c, 404, "text/plain", "not found\n");
            }
        }
    });
}

void MetricsEndpoint::answer(const std::shared_ptr<Connection>& c, int status,
                             const std::string& type, const std::string& body) {
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
    // Built in the Connection, not in a local, because async_write reads it after this method has
    // returned.
    c->out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
             "\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body;
    asio::async_write(c->socket, asio::buffer(c->out), [this, c](const asio::error_code&, std::size_t) {
        if (c->ended) return;
        // Our side first, so the answer is not lost to a reset; the
        // deadline closes what the client leaves open.
        asio::error_code ignored;
        c->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        c->socket.async_wait(asio::socket_base::wait_read,
                             [this, c](const asio::error_code&) { end(c); });
    });
}

void MetricsEndpoint::end(const std::shared_ptr<Connection>& c) {
    // The deadline, a failed read and stop() may all arrive here for one connection; only the
    // first does the work.
    if (c->ended) return;
    c->ended = true;
    asio::error_code ignored;
    c->deadline.cancel();
    c->socket.close(ignored);
    std::erase(open_, c);
}

}  // namespace parley::server::metrics
