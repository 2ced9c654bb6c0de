#include "web/web_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <asio.hpp>

#include "heap_return.h"
#include "listener.h"
#include "web/exchange.h"
#include "web_ui/world_pages.h"

namespace parley::server {

namespace {

// What the open-file limit leaves beside the reserve, and at least one.
std::size_t capUnderDescriptorLimit(const WebOptions& o) {
    rlimit files{};
    std::size_t cap = o.maxConnections;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const auto limit = static_cast<std::size_t>(files.rlim_cur);
        cap = std::min(cap, limit > o.reservedDescriptors ? limit - o.reservedDescriptors : 1);
    }
    return std::max<std::size_t>(cap, 1);
}

const std::string kBusy =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

}  // namespace

struct WebServer::Impl {
    struct Connection {
        Connection(asio::ip::tcp::socket s, asio::ip::address from, std::uint64_t number,
                   AccountStore& accounts, const std::string& cookieDomain,
                   const web::HttpLimits& limits)
            : socket(std::move(s)),
              deadline(socket.get_executor()),
              peer(from),
              number(number),
              exchange(accounts, cookieDomain, limits) {}
        asio::ip::tcp::socket socket;
        asio::steady_timer deadline;
        asio::ip::address peer;
        std::uint64_t number;  // in accept order
        web::Exchange exchange;
        std::array<char, 4096> in{};
        std::string out;
        // An event stream's frames waiting behind the write under way.
        std::string streamQueued;
        bool streaming = false;  // carries the world's event stream
        bool closed = false;
    };
    using Ptr = std::shared_ptr<Connection>;

    Impl(AccountStore& a, std::string address, std::uint16_t p, std::string domain, WebOptions o)
        : accounts(a),
          bindAddress(std::move(address)),
          port(p),
          cookieDomain(std::move(domain)),
          options(o),
          listener(io, "web server", o.acceptPause) {}

    AccountStore& accounts;
    std::string bindAddress;
    std::uint16_t port;
    std::string cookieDomain;
    WebOptions options;
    asio::io_context io;
    Listener listener;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    std::map<asio::ip::address, std::size_t> perAddress;
    std::map<std::uint64_t, Ptr> open;  // oldest first
    std::uint64_t accepted = 0;
    std::size_t cap = 1;  // set by start()
    HeapReturn heapReturn;
    web::StatusCounts statuses;
    std::set<Ptr> streams;  // connections that carry the event stream

    void refuse(asio::ip::tcp::socket& sock) {
        statuses.count(503);
        // Best effort: the reply fits an empty send buffer.
        asio::error_code ec;
        sock.non_blocking(true, ec);
        sock.write_some(asio::buffer(kBusy), ec);
        sock.close(ec);
    }

    // At the cap: the oldest connection that is not being answered makes
    // room. False when every one is being answered.
    bool makeRoom() {
        for (auto& [number, c] : open) {
            if (!c->out.empty()) continue;
            close(Ptr(c));
            return true;
        }
        return false;
    }

    void onAccept(asio::ip::tcp::socket sock) {
        asio::error_code ec;
        const auto from = sock.remote_endpoint(ec);
        if (ec) return;  // gone already
        const auto held = perAddress.find(from.address());
        const bool addressFull =
            held != perAddress.end() && held->second >= options.connectionsPerAddress;
        if (addressFull || (open.size() >= cap && !makeRoom())) {
            refuse(sock);
            return;
        }
        ++perAddress[from.address()];
        auto c = std::make_shared<Connection>(std::move(sock), from.address(), ++accepted,
                                              accounts, cookieDomain, options.limits);
        c->exchange.countInto(&statuses);
        c->exchange.serveWorld(options.worldPages);
        open.emplace(c->number, c);
        heapReturn.opened(open.size());
        armDeadline(c);
        read(c);
    }

    void armDeadline(const Ptr& c) {
        c->deadline.expires_after(options.requestTimeout);
        c->deadline.async_wait([this, c](const asio::error_code& ec) {
            if (!ec) close(c);
        });
    }

    void read(const Ptr& c) {
        c->socket.async_read_some(asio::buffer(c->in), [this, c](const asio::error_code& ec,
                                                                 std::size_t n) {
            if (c->closed) return;
            if (ec) {
                close(c);
                return;
            }
            handle(c, c->exchange.feed(std::string_view(c->in.data(), n)));
        });
    }

    // Sends what the bytes so far answer, then reads on (or ends). The next
    // read waits for the answers to go out, so a client that pipelines
    // without reading holds at most one read's worth of answers.
    void handle(const Ptr& c, web::Reply reply) {
        if (reply.bytes.empty()) {
            if (reply.close) {
                drain(c);
            } else {
                read(c);
            }
            return;
        }
        c->out = std::move(reply.bytes);
        if (reply.stream) {
            startStream(c);
            return;
        }
        const bool thenClose = reply.close;
        asio::async_write(c->socket, asio::buffer(c->out),
                          [this, c, thenClose](const asio::error_code& ec, std::size_t) {
                              if (c->closed) return;
                              if (ec) {
                                  close(c);
                                  return;
                              }
                              std::string().swap(c->out);
                              if (thenClose) {
                                  drain(c);
                                  return;
                              }
                              // The next request's time starts now.
                              c->deadline.cancel();
                              armDeadline(c);
                              read(c);
                          });
    }

    // Ends the connection after a last answer: our side first (FIN), then
    // what the client still sends is read and dropped until it closes too,
    // for a second at most. Closing with its bytes unread would send a
    // reset, which can destroy the answer before the client has read it.
    void drain(const Ptr& c) {
        asio::error_code ignored;
        c->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        c->deadline.cancel();
        c->deadline.expires_after(std::chrono::seconds(1));
        c->deadline.async_wait([this, c](const asio::error_code& ec) {
            if (!ec) close(c);
        });
        discard(c);
    }

    void discard(const Ptr& c) {
        c->socket.async_read_some(asio::buffer(c->in),
                                  [this, c](const asio::error_code& ec, std::size_t) {
                                      if (c->closed) return;
                                      if (ec) {
                                          close(c);
                                      } else {
                                          discard(c);
                                      }
                                  });
    }

    // The stream's head is in c->out. The request's deadline no longer
    // holds; what the client sends is read and dropped, so its closing is
    // seen. The snapshot comes from the world's thread; events published
    // after it was taken are posted after it, so none is missed or doubled.
    void startStream(const Ptr& c) {
        c->deadline.cancel();
        c->streaming = true;
        writeStream(c);
        discard(c);
        if (!options.worldSnapshot) return;
        std::weak_ptr<Connection> weak = c;
        options.worldSnapshot([this, weak, executor = io.get_executor()](std::string json) {
            asio::post(executor, [this, weak, json = std::move(json)] {
                const Ptr c = weak.lock();
                if (!c || c->closed) return;
                sendOnStream(c, web_ui::eventFrame(json));
                streams.insert(c);
            });
        });
    }

    void sendOnStream(const Ptr& c, const std::string& frame) {
        if (c->out.size() + c->streamQueued.size() > options.streamBacklogBytes) {
            close(c);
            return;
        }
        if (c->out.empty()) {
            c->out = frame;
            writeStream(c);
        } else {
            c->streamQueued += frame;
        }
    }

    void writeStream(const Ptr& c) {
        asio::async_write(c->socket, asio::buffer(c->out),
                          [this, c](const asio::error_code& ec, std::size_t) {
                              if (c->closed) return;
                              if (ec) {
                                  close(c);
                                  return;
                              }
                              c->out.clear();
                              if (c->streamQueued.empty()) return;
                              c->out.swap(c->streamQueued);
                              writeStream(c);
                          });
    }

    void broadcast(const std::string& json) {
        const std::string frame = web_ui::eventFrame(json);
        for (const Ptr& c : std::vector<Ptr>(streams.begin(), streams.end())) sendOnStream(c, frame);
    }

    void close(const Ptr& c) {
        if (c->closed) return;
        c->closed = true;
        streams.erase(c);
        asio::error_code ignored;
        c->deadline.cancel();
        c->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        c->socket.close(ignored);
        auto it = perAddress.find(c->peer);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
        open.erase(c->number);
        heapReturn.closed(open.size());
    }
};

WebServer::WebServer(AccountStore& accounts, std::string bindAddress, std::uint16_t port,
                     std::string cookieDomain, WebOptions options)
    : impl_(std::make_unique<Impl>(accounts, std::move(bindAddress), port, std::move(cookieDomain),
                                   options)) {}

WebServer::~WebServer() { stop(); }

void WebServer::start() {
    Impl& m = *impl_;
    if (m.thread.joinable()) return;
    m.listener.open(m.bindAddress, m.port);
    m.port = m.listener.port();
    m.cap = capUnderDescriptorLimit(m.options);
    m.listener.start([&m](asio::ip::tcp::socket sock) { m.onAccept(std::move(sock)); });
    m.work.emplace(m.io.get_executor());
    m.thread = std::thread([&m] { m.io.run(); });
}

void WebServer::stop() {
    Impl& m = *impl_;
    if (!m.thread.joinable()) return;
    asio::post(m.io, [&m] {
        m.listener.close();
        auto open = m.open;
        for (const auto& [number, c] : open) m.close(c);
        m.work.reset();
    });
    m.thread.join();
}

std::uint16_t WebServer::port() const { return impl_->port; }

std::size_t WebServer::connectionCap() const { return impl_->cap; }

void WebServer::publishWorld(std::string json) {
    Impl& m = *impl_;
    asio::post(m.io, [&m, json = std::move(json)] { m.broadcast(json); });
}

const web::StatusCounts& WebServer::statusCounts() const { return impl_->statuses; }

}  // namespace parley::server
