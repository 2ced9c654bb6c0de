/*
 * Puts a bot, its socket and its host into one heap object and relays the host's and the socket's
 * notices to the program's callbacks; bot events skip that relay and go straight to the EventSink.
 * Proxy arguments are handled in two separate steps: proxyArgumentsProblem words a complaint for
 * the command line, and socketOptionsOf builds the options without checking any lengths. A caller
 * that wants the complaint must therefore ask for it first.
 */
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

namespace {

// A SOCKS5 user name, password (RFC 1929) and target host name (RFC 1928)
// each travel behind a one-byte length.
constexpr std::size_t kMaxSocks5Field = 255;

std::optional<std::string> tooLongForSocks5(const std::string& what, std::size_t size) {
    if (size <= kMaxSocks5Field) return std::nullopt;
    return what + " is " + std::to_string(size) + " bytes; a SOCKS5 proxy takes at most " +
           std::to_string(kMaxSocks5Field);
}

}  // namespace

std::optional<std::string> proxyArgumentsProblem(const Settings& settings,
                                                 const SecretOptions& secrets,
                                                 std::initializer_list<ProxyTarget> targets) {
    const bool passwordGiven = secrets.has(Secret::proxyPassword);
    const std::string& password = secrets.value(Secret::proxyPassword);
    const std::string passwordForms = SecretOptions::formsOf(Secret::proxyPassword);
    // The two checks for a flag that lacks its partner come before the early return below, which
    // would otherwise let a proxy user or password without a proxy pass in silence.
    if (!settings.proxyUser.empty() && settings.proxy.empty())
        return "--proxy-user needs --proxy socks5://HOST:PORT";
    if (passwordGiven && settings.proxyUser.empty())
        return "the proxy password needs --proxy-user";
    if (settings.proxy.empty()) return std::nullopt;
    if (!settings.proxyUser.empty() && (!passwordGiven || password.empty()))
        return "--proxy-user needs a proxy password of 1 to " + std::to_string(kMaxSocks5Field) +
               " bytes (" + passwordForms + ")";
    if (auto p = tooLongForSocks5("--proxy-user", settings.proxyUser.size())) return p;
    if (auto p = tooLongForSocks5("the proxy password from " + secrets.sourceOf(Secret::proxyPassword),
                                  password.size()))
        return p;
    for (const auto& target : targets)
        if (auto p = tooLongForSocks5(std::string("the host of ") + target.flag, target.host.size()))
            return p;
    return std::nullopt;
}

struct BotRuntime::Impl {
    AsioSocket socket;
    AsioHost host;
    ParleyBot bot;

    // The members are built in the order declared. The socket reads the proxy fields first and the
    // bot takes the settings last; moving them earlier could leave the socket without its proxy.
    Impl(asio::io_context& io, Settings settings, EventSink* events, std::string password)
        : socket(io, socketOptionsOf(settings, std::move(password))),
          host(io),
          bot(socket, host, events, std::move(settings)) {}

};

BotRuntime::BotRuntime(asio::io_context& io, Settings settings, EventSink* events,
                       std::string proxyPassword)
    : impl_(std::make_unique<Impl>(io, std::move(settings), events, std::move(proxyPassword))) {
    impl_->host.onMessage = [this](std::string_view text) {
        // Looked up when the message comes, so the program may set or change the callback after
        // construction.
        if (onShowMessage) onShowMessage(text);
    };
    impl_->host.onDiagnostic = [this](std::string_view what) {
        if (onDiagnostic) onDiagnostic(what);
    };
    impl_->socket.onClosed = [this](const std::error_code& ec) {
        if (!onSocketClosed) return;
        const std::string& proxy = impl_->socket.failureText();
        // The proxy's own account of a failure comes first, being more exact than the error code;
        // a plain end of stream gets readable words.
        onSocketClosed(!proxy.empty() ? proxy : ec == asio::error::eof ? "closed by the server" : ec.message());
    };
}

// Defined here because unique_ptr needs the complete Impl to delete it.
BotRuntime::~BotRuntime() = default;

ParleyBot& BotRuntime::bot() { return impl_->bot; }
AsioSocket& BotRuntime::socket() { return impl_->socket; }

bool BotRuntime::onWebServer() const {
    const std::string remote = impl_->socket.RemoteHost();
    const Settings& s = impl_->bot.settings();
    return remote == s.registrationHost || remote == s.membersHost;
}

}  // namespace parleybot::cli
