#include "web/web_server.h"

#include <stdexcept>

namespace parley::server {

// Not built yet.
struct WebServer::Impl {
    std::uint16_t port = 0;
};

WebServer::WebServer(AccountStore&, std::string, std::uint16_t port)
    : impl_(std::make_unique<Impl>()) {
    impl_->port = port;
}
WebServer::~WebServer() = default;
void WebServer::start() {}
void WebServer::stop() {}
std::uint16_t WebServer::port() const { return impl_->port; }

}  // namespace parley::server
