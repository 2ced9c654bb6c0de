#include "runtime.h"

#include "parleybot/asio.h"

namespace parleybot::cli {

AsioSocketOptions socketOptionsOf(const Settings& settings, std::string proxyPassword) {
    AsioSocketOptions options;
    if (!settings.proxy.empty())
        options.proxy =
            Socks5Proxy::fromUrl(settings.proxy, settings.proxyUser, std::move(proxyPassword));
    return options;
}

std::optional<std::string> proxyArgumentsProblem(const Settings& settings, bool passwordGiven) {
    if (!settings.proxyUser.empty() && settings.proxy.empty())
        return "--proxy-user needs --proxy socks5://HOST:PORT";
    if (passwordGiven && settings.proxyUser.empty())
        return "the proxy password needs --proxy-user";
    return std::nullopt;
}

struct BotRuntime::Impl {
    AsioSocket socket;
    AsioHost host;
    ParleyBot bot;

    Impl(asio::io_context& io, Settings settings, EventSink* events, std::string password)
        : socket(io, socketOptionsOf(settings, std::move(password))),
          host(io),
          bot(socket, host, events, std::move(settings)) {}

};

BotRuntime::BotRuntime(asio::io_context& io, Settings settings, EventSink* events,
                       std::string proxyPassword)
    : impl_(std::make_unique<Impl>(io, std::move(settings), events, std::move(proxyPassword))) {
    impl_->host.onMessage = [this](std::string_view text) {
        if (onShowMessage) onShowMessage(text);
    };
    impl_->host.onDiagnostic = [this](std::string_view what) {
        if (onDiagnostic) onDiagnostic(what);
    };
    impl_->socket.onClosed = [this](const std::error_code& ec) {
        if (onSocketClosed) onSocketClosed(ec == asio::error::eof ? "closed by the server" : ec.message());
    };
}

BotRuntime::~BotRuntime() = default;

ParleyBot& BotRuntime::bot() { return impl_->bot; }
AsioSocket& BotRuntime::socket() { return impl_->socket; }

bool BotRuntime::onWebServer() const {
    const std::string remote = impl_->socket.RemoteHost();
    const Settings& s = impl_->bot.settings();
    return remote == s.registrationHost || remote == s.membersHost;
}

}  // namespace parleybot::cli
