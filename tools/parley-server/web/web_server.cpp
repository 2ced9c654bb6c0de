#include "web/web_server.h"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <asio.hpp>

#include "listener.h"
#include "web/account_pages.h"
#include "web/form_fields.h"

namespace parley::server {

namespace {

const char* reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 413: return "Content Too Large";
        case 422: return "Unprocessable Content";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return status < 400 ? "OK" : "Error";
    }
}

// The page goes out as plain bytes of known length: the control asks for
// "gzip, deflate" but reads replies as they arrive.
std::string responseOf(const web::Page& page, bool close) {
    std::string out = "HTTP/1.1 " + std::to_string(page.status) + " " + reasonOf(page.status) +
                      "\r\nContent-Type: text/html\r\nContent-Length: " +
                      std::to_string(page.html.size()) + "\r\n";
    for (const auto& [name, value] : page.headers) out += name + ": " + value + "\r\n";
    if (close) out += "Connection: close\r\n";
    return out + "\r\n" + page.html;
}

web::Page plainPage(int status, const std::string& text) {
    return {status, {}, "<html><head><title>" + text + "</title></head><body>\n<p>" + text +
                            "</p>\n</body></html>"};
}

}  // namespace

struct WebServer::Impl {
    struct Connection {
        Connection(asio::ip::tcp::socket s, asio::ip::address from, const web::HttpLimits& limits)
            : socket(std::move(s)), deadline(socket.get_executor()), peer(from), reader(limits) {}
        asio::ip::tcp::socket socket;
        asio::steady_timer deadline;
        asio::ip::address peer;
        web::RequestReader reader;
        std::array<char, 4096> in{};
        std::string out;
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
    std::set<Ptr> open;

    void onAccept(asio::ip::tcp::socket sock) {
        asio::error_code ec;
        const auto from = sock.remote_endpoint(ec);
        if (ec) return;  // gone already
        std::size_t& count = perAddress[from.address()];
        if (count >= options.connectionsPerAddress) {
            // Best effort: the reply fits an empty send buffer.
            static const std::string busy =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sock.non_blocking(true, ec);
            sock.write_some(asio::buffer(busy), ec);
            sock.close(ec);
            return;
        }
        ++count;
        auto c = std::make_shared<Connection>(std::move(sock), from.address(), options.limits);
        open.insert(c);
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
            handle(c, c->reader.feed(std::string_view(c->in.data(), n)));
        });
    }

    void handle(const Ptr& c, web::RequestReader::State state) {
        using State = web::RequestReader::State;
        if (state == State::needMore) {
            read(c);
        } else if (state == State::bad) {
            answer(c, plainPage(c->reader.badStatus(), "Bad Request"), true);
        } else {
            const web::HttpRequest& req = c->reader.request();
            answer(c, pageFor(req), !req.keepAlive);
        }
    }

    web::Page pageFor(const web::HttpRequest& req) {
        if (req.method == "POST") {
            if (req.path == "/mps/loginreq") {
                return web::loginPage(accounts, web::formFields(req.body), cookieDomain);
            }
            if (req.path == "/mps/new_validate") {
                return web::signupPage(accounts, web::formFields(req.body));
            }
            if (req.path == "/private_profile/change_password_val") {
                return web::changePasswordPage(accounts, web::formFields(req.body),
                                               web::parseCookieHeader(req.cookie));
            }
        }
        return plainPage(404, "Not Found");
    }

    void answer(const Ptr& c, const web::Page& page, bool thenClose) {
        c->out = responseOf(page, thenClose);
        asio::async_write(c->socket, asio::buffer(c->out),
                          [this, c, thenClose](const asio::error_code& ec, std::size_t) {
                              if (c->closed) return;
                              if (ec) {
                                  close(c);
                                  return;
                              }
                              if (thenClose) {
                                  drain(c);
                                  return;
                              }
                              std::string().swap(c->out);
                              // The next request's time starts now.
                              c->deadline.cancel();
                              armDeadline(c);
                              handle(c, c->reader.next());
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

    void close(const Ptr& c) {
        if (c->closed) return;
        c->closed = true;
        asio::error_code ignored;
        c->deadline.cancel();
        c->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        c->socket.close(ignored);
        auto it = perAddress.find(c->peer);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
        open.erase(c);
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
        for (const auto& c : open) m.close(c);
        m.work.reset();
    });
    m.thread.join();
}

std::uint16_t WebServer::port() const { return impl_->port; }

}  // namespace parley::server
