#include "web/web_server.h"

#include <httplib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "web/account_pages.h"

namespace parley::server {

namespace {

constexpr std::size_t kMaxFormBytes = 64 * 1024;

// The page goes out as plain bytes: the control asks for "gzip, deflate" but
// reads replies as they arrive, and a body of known length from a content
// provider is one that cpp-httplib never compresses.
void answer(httplib::Response& res, const web::Page& page) {
    res.status = page.status;
    for (const auto& [name, value] : page.headers) res.set_header(name.c_str(), value);
    auto html = std::make_shared<const std::string>(page.html);
    res.set_content_provider(html->size(), "text/html",
                             [html](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return sink.write(html->data() + offset, length);
                             });
}

web::Fields formOf(const httplib::Request& req) {
    // The body's fields; query parameters of the same name are ignored.
    web::Fields fields;
    httplib::detail::parse_query_text(req.body, fields);
    return fields;
}

}  // namespace

struct WebServer::Impl {
    AccountStore& accounts;
    std::string bindAddress;
    std::uint16_t port;
    std::string cookieDomain;
    httplib::Server http;
    std::thread thread;

    void route() {
        // The control writes "!" CR LF after each form body, which its
        // Content-Length does not count: on a kept-alive connection it reads
        // as a broken next request, which gets a 400 after the page. The
        // control has closed on the page's "</html>" by then.
        http.set_payload_max_length(kMaxFormBytes);
        http.Post("/mps/loginreq", [this](const httplib::Request& req, httplib::Response& res) {
            answer(res, web::loginPage(accounts, formOf(req), cookieDomain));
        });
        http.Post("/mps/new_validate", [this](const httplib::Request& req, httplib::Response& res) {
            answer(res, web::signupPage(accounts, formOf(req)));
        });
        http.Post("/private_profile/change_password_val",
                  [this](const httplib::Request& req, httplib::Response& res) {
                      answer(res, web::changePasswordPage(
                                      accounts, formOf(req),
                                      web::parseCookieHeader(req.get_header_value("Cookie"))));
                  });
    }
};

WebServer::WebServer(AccountStore& accounts, std::string bindAddress, std::uint16_t port,
                     std::string cookieDomain)
    : impl_(new Impl{accounts, std::move(bindAddress), port, std::move(cookieDomain), {}, {}}) {}

WebServer::~WebServer() { stop(); }

void WebServer::start() {
    Impl& m = *impl_;
    if (m.thread.joinable()) return;
    m.route();
    if (m.port == 0) {
        const int bound = m.http.bind_to_any_port(m.bindAddress);
        if (bound <= 0) throw std::runtime_error("web server: cannot bind " + m.bindAddress);
        m.port = static_cast<std::uint16_t>(bound);
    } else if (!m.http.bind_to_port(m.bindAddress, m.port)) {
        throw std::runtime_error("web server: cannot bind " + m.bindAddress + ":" +
                                 std::to_string(m.port));
    }
    m.thread = std::thread([&m] { m.http.listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m.http.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void WebServer::stop() {
    Impl& m = *impl_;
    if (!m.thread.joinable()) return;
    m.http.stop();
    m.thread.join();
}

std::uint16_t WebServer::port() const { return impl_->port; }

}  // namespace parley::server
