// One bot on the Asio platform layer: an AsioSocket and an AsioHost on the
// program's io_context, and the ParleyBot over them. Several runtimes may
// share one io_context (the demo runs two bots). The host's message box,
// diagnostics and the socket's close notice reach the program through the
// three callbacks; a message box is dismissed at once.
#pragma once

// Standard headers first: Asio picks its allocator (aligned_alloc or not)
// from libstdc++'s configuration, and translation units that pick
// differently free memory with the wrong function.

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <asio/io_context.hpp>

#include "parleybot/ParleyBot.h"
#include "parleybot/asio.h"
#include "secret_options.h"

namespace parleybot::cli {

// The socket options the settings ask for: through settings.proxy (as
// settings.proxyUser with `proxyPassword`) when it names one, TCP keepalive
// on. Throws InvalidArgument when the proxy address is malformed.
AsioSocketOptions socketOptionsOf(const Settings& settings, std::string proxyPassword);

// A host the bot will reach through the proxy, and the flag that names it.
struct ProxyTarget {
    const char* flag;
    std::string_view host;
};

// What is wrong with the proxy arguments, or nothing: a user without a proxy,
// a password without a user or a user without one, a user, password or
// target host the SOCKS5 handshake cannot carry (1 to 255 bytes each).
// Caught here, such a value would otherwise fail every attempt for ever.
std::optional<std::string> proxyArgumentsProblem(const Settings& settings,
                                                 const SecretOptions& secrets,
                                                 std::initializer_list<ProxyTarget> targets = {});

class BotRuntime {
public:
    // The socket goes through settings.proxy when it names one, as
    // settings.proxyUser with `proxyPassword` (throws InvalidArgument when
    // the proxy address is malformed).
    BotRuntime(asio::io_context& io, Settings settings, EventSink* events = nullptr,
               std::string proxyPassword = {});
    ~BotRuntime();
    BotRuntime(const BotRuntime&) = delete;
    BotRuntime& operator=(const BotRuntime&) = delete;

    ParleyBot& bot();
    AsioSocket& socket();

    // True while the socket belongs to one of the account web servers, whose
    // closing the connection is the normal end of a reply, not a drop.
    bool onWebServer() const;

    std::function<void(std::string_view text)> onShowMessage;
    std::function<void(std::string_view what)> onDiagnostic;
    // The peer closed the connection, or it failed or was refused.
    std::function<void(std::string_view reason)> onSocketClosed;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parleybot::cli
