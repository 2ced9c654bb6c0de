/*
 * Serves a small HTTP endpoint on the caller's io_context, using asynchronous handlers. After
 * listen() binds, accept() keeps one accept pending; each connection goes through read() until its
 * head is complete, then answer(), then end(). The handlers share open_, which holds the live
 * connections, and alive_, a flag that outlives the server so that late handlers can tell it is
 * gone. A single deadline per connection cuts off whichever stage is still pending.
 */
#include "platform/metrics_server.h"

#include <array>
#include <charconv>
#include <vector>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "metrics/exposition.h"
#include "parleybot/errors.h"

namespace parleybot::detail {

namespace {

struct HostPort {
    std::string host;
    std::uint16_t port = 0;
};

// Splits at the last colon, so "[::1]:9100" gives "[::1]" and 9100, and the brackets are then
// dropped to leave "::1". Without a colon the port is empty, which throws before the host is cut.
HostPort parseAddress(const std::string& address) {
    const auto colon = address.rfind(':');
    const std::string_view port =
        colon == std::string::npos ? std::string_view{} : std::string_view(address).substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The whole port text must be digits: "80x" stops short of the end and is refused. 70000
    // parses but exceeds 65535, so the narrowing cast below never loses a value.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535)
        throw InvalidArgument("metrics address " + address + ": give HOST:PORT");
    std::string host = address.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) throw InvalidArgument("metrics address " + address + ": give HOST:PORT");
    return {host, static_cast<std::uint16_t>(value)};
}

std::string reply(int status, std::string_view reason, std::string_view type, std::string_view body) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " ";
    out.append(reason).append("\r\nContent-Type: ").append(type);
    out.append("\r\nContent-Length: ").append(std::to_string(body.size()));
    out.append("\r\nConnection: close\r\n\r\n").append(body);
    return out;
}

}  // namespace

std::string requestedPath(std::string_view head) {
    const auto lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    if (line.substr(0, 4) != "GET ") return {};
    // For "GET /metrics?x HTTP/1.1" the next space is at 14, giving 10 characters, "/metrics?x",
    // cut below at the "?". With no second space the count is huge and substr stops at the line's
    // end.
    const std::string_view target = line.substr(4, line.find(' ', 4) - 4);
    return std::string(target.substr(0, target.find('?')));
}

// Kept alive by the handlers that capture it, so the buffers stay valid while an operation uses
// them, even after it has left open_.
struct MetricsServer::Connection {
    explicit Connection(asio::ip::tcp::socket s) : socket(std::move(s)), deadline(socket.get_executor()) {}
    asio::ip::tcp::socket socket;
    asio::steady_timer deadline;
    std::array<char, 2048> in{};
    std::string head;
    std::string out;
    bool ended = false;
};

MetricsServer::MetricsServer(asio::io_context& io, Scrape scrape, Healthy healthy)
    : io_(io), acceptor_(io), scrape_(std::move(scrape)), healthy_(std::move(healthy)) {}

// The flag goes down first, since handlers still queued run later and must not touch the server.
// Connections are closed here directly because end() would erase from open_ during the loop.
MetricsServer::~MetricsServer() {
    *alive_ = false;
    asio::error_code ignored;
    acceptor_.close(ignored);
    for (const auto& c : open_) {
        c->deadline.cancel();
        c->socket.close(ignored);
    }
}

void MetricsServer::listen(const std::string& address) {
    const HostPort where = parseAddress(address);
    try {
        asio::ip::tcp::resolver resolver(io_);
        const auto found = resolver.resolve(where.host, std::to_string(where.port),
                                            asio::ip::tcp::resolver::passive);
        // Only the first resolved address is bound.
        const asio::ip::tcp::endpoint endpoint = *found.begin();
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen();
        // Read back from the socket, as port 0 lets the system choose.
        port_ = acceptor_.local_endpoint().port();
    } catch (const std::system_error& e) {
        throw Error("metrics: cannot listen on " + address + ": " + e.code().message());
    }
    accept();
}

void MetricsServer::accept() {
    acceptor_.async_accept([this, alive = alive_](const asio::error_code& ec, asio::ip::tcp::socket s) {
        // Closing the acceptor aborts the pending accept; returning here ends the chain instead of
        // starting another.
        if (!*alive || ec == asio::error::operation_aborted) return;
        if (!ec && open_.size() < kConnections) {
            auto c = std::make_shared<Connection>(std::move(s));
            open_.push_back(c);
            // Set once and not renewed by later reads, so a client sending slowly gets no extra
            // time.
            c->deadline.expires_after(kRequestTime);
            c->deadline.async_wait([this, alive, c](const asio::error_code& e) {
                if (*alive && !e) end(c);
            });
            read(c);
        }
        accept();  // a refused or failed connection closes as `s` goes
    });
}

void MetricsServer::read(const std::shared_ptr<Connection>& c) {
    c->socket.async_read_some(asio::buffer(c->in), [this, alive = alive_, c](const asio::error_code& ec,
                                                                             std::size_t n) {
        if (!*alive || c->ended) return;
        if (ec) return end(c);
        c->head.append(c->in.data(), n);
        // The whole head is searched because the blank line may be split across two reads. This
        // comes before the size check, so a head completed by the read that passes kRequestBytes
        // is still answered; it can reach 8192 + 2048 = 10240 bytes.
        if (c->head.find("\r\n\r\n") != std::string::npos) return answer(c, c->head);
        if (c->head.size() > kRequestBytes) {
            // An empty head yields an empty path, which is answered with 400.
            return answer(c, {});
        }
        read(c);
    });
}

void MetricsServer::answer(const std::shared_ptr<Connection>& c, std::string_view head) {
    const std::string path = requestedPath(head);
    if (path == "/metrics") {
        c->out = reply(200, "OK", metrics::Exposition::kContentType, scrape_());
    } else if (path == "/healthz") {
        c->out = healthy_() ? reply(200, "OK", "text/plain", "ok\n")
                            : reply(503, "Service Unavailable", "text/plain", "not logged in\n");
    } else if (path.empty()) {
        c->out = reply(400, "Bad Request", "text/plain", "GET only\n");
    } else {
        c->out = reply(404, "Not Found", "text/plain", "not found\n");
    }
    // The buffer only refers to c->out, so the text lives in the connection rather than in a
    // local.
    asio::async_write(c->socket, asio::buffer(c->out), [this, alive = alive_, c](const asio::error_code&,
                                                                                std::size_t) {
        if (!*alive || c->ended) return;
        // Our side first, so the answer is not lost to a reset; the
        // deadline closes what the client leaves open.
        asio::error_code ignored;
        c->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        // Becomes ready when the client closes or sends more; either way the connection ends.
        c->socket.async_wait(asio::socket_base::wait_read, [this, alive, c](const asio::error_code&) {
            if (*alive) end(c);
        });
    });
}

// Reached from the deadline, a failed read or the final wait, so only the first call acts.
// Handlers aborted by the cancel and close see an error or `ended` and do nothing more.
void MetricsServer::end(const std::shared_ptr<Connection>& c) {
    if (c->ended) return;
    c->ended = true;
    std::erase(open_, c);
    asio::error_code ignored;
    c->deadline.cancel();
    c->socket.close(ignored);
}

}  // namespace parleybot::detail
