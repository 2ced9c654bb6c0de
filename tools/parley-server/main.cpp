// parley-server: the reference chat server and account web server as a
// program of its own, so bots can be tried against it.
//
// Exit codes: 0 stopped by a signal (or --help), 1 the servers could not
// start (a port taken, an address not on this machine), 2 bad arguments (a
// flag, an --account value, an accounts file line, a --bind address).
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <asio.hpp>

#include "listener.h"
#include "reference_server.h"

namespace {

constexpr int kExitCannotStart = 1;
constexpr int kExitBadArguments = 2;

// Both signals are blocked before the server starts its threads, so they
// inherit the mask and the main thread alone takes them, with sigwait.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Output is for whoever watches; with nobody watching the servers go on.
// A reader that went away would raise SIGPIPE at the next line, which ends
// the program before its clean stop: the signal is ignored, and a line
// that cannot be written is dropped. A standard descriptor that was not
// open at all is pointed at /dev/null, so the first socket opened cannot
// take its number and receive the program's lines.
void detachFromMissingOutput() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

// The address to listen on: an IP address as given, or the first address a
// host name resolves to. Empty, with `error` set, when it is neither.
std::string bindAddressOf(const std::string& given, std::string& error) {
    asio::error_code ec;
    asio::ip::make_address(given, ec);
    if (!ec) return given;
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    const auto results = resolver.resolve(given, "", ec);
    if (!ec && !results.empty()) return results.begin()->endpoint().address().to_string();
    error = "--bind: \"" + given + "\" is not an IP address, and as a host name it does not " +
            "resolve (" + (ec ? ec.message() : std::string("no address")) +
            "); give an address such as 127.0.0.1 or ::1";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    detachFromMissingOutput();
    CLI::App app{"parley-server: the reference chat server and account web server, on "
                 "ports of their own, sharing one account store"};
    parley::server::ServerOptions options;
    std::vector<std::string> accountFlags;
    std::string accountsFile;
    int crowdIntervalMs = 4000;
    double loginTimeoutSeconds = 30;
    double writeHoldMs = 0;
    double webRequestTimeoutSeconds = 10;

    app.add_option("--port", options.chatPort,
                   "TCP port of the chat server (0: any free port)")
        ->required();
    app.add_option("--web-port", options.webPort,
                   "TCP port of the account web server (default 0: any free port)");
    app.add_option("--accounts", accountsFile,
                   "file of accounts, one \"name:password\" per line (# starts a comment); the "
                   "name is what stands before the first colon and may not start or end with a "
                   "space; a line that breaks this stops the server, naming its number")
        ->check(CLI::ExistingFile);
    app.add_option("--account", accountFlags,
                   "an account as name:password; may be given more than once");
    app.add_flag("--crowd", options.crowd,
                 "put simulated occupants (Mara, Tobin, Quill) into every room a client enters");
    app.add_option("--crowd-interval", crowdIntervalMs,
                   "milliseconds between the crowd's own moves and talks (default 4000)")
        ->check(CLI::Range(50, 3600000));
    app.add_option("--bind", options.bindAddress,
                   "address or host name both servers listen on (default 127.0.0.1)");
    app.add_option("--login-timeout", loginTimeoutSeconds,
                   "seconds a chat connection may take from connecting to a completed login "
                   "before it is closed (default 30)")
        ->check(CLI::Range(0.1, 86400.0));
    app.add_option("--web-request-timeout", webRequestTimeoutSeconds,
                   "seconds the account web server waits for a whole request, headers and body, "
                   "before it closes the connection (default 10)")
        ->check(CLI::Range(0.1, 3600.0));
    app.add_option("--web-connections-per-address", options.web.connectionsPerAddress,
                   "connections one client address may hold open to the account web server at "
                   "once (default 8)")
        ->check(CLI::Range(1, 100000));
    app.add_option("--web-connections", options.web.maxConnections,
                   "connections all clients together may hold open to the account web server; "
                   "at the cap a new one closes the oldest that is not being answered "
                   "(default 256)")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--chat-reserved-descriptors", options.web.reservedDescriptors,
                   "descriptors of the open-file limit the web server leaves to the chat server "
                   "and the rest of the program: it holds at most the limit less these "
                   "(default 256)")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--login-frame-limit", options.preLogin.unitBytes,
                   "bytes a chat frame may have, header included, before the connection's login "
                   "is complete; the login's frames with the built-in avatar need under 1 KiB "
                   "(default 8192; raise it for avatars larger than about 7 KiB)")
        ->check(CLI::Range(64, 1 << 24));
    app.add_option("--login-bytes-total", options.preLogin.totalBytes,
                   "bytes all chat connections that have not logged in may hold together; past "
                   "it the oldest of them are closed first (default 33554432, 32 MiB)")
        ->check(CLI::Range(1024, 1 << 30));
    app.add_option("--login-connections-per-address", options.preLogin.perAddress,
                   "chat connections one client address (for IPv6, one /64) may hold open before "
                   "their login is complete; a further one is closed at once (default 32)")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--write-hold-ms", writeHoldMs,
                   "milliseconds a session's output may wait for more before it is written, so "
                   "that many clients entering rooms at once get fewer, larger writes (default 0: "
                   "written at the end of each turn of the loop)")
        ->check(CLI::Range(0.0, 100.0));
    app.add_option("--write-hold-bytes", options.writeHold.bytes,
                   "bytes of held output after which a session is written at once (default 65536)")
        ->check(CLI::Range(1, 1 << 24));
    app.add_flag("--no-web", [&](std::int64_t) { options.enableWeb = false; },
                 "run the chat server alone, without the account web server");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitBadArguments;
    }

    for (const std::string& flag : accountFlags) {
        std::string whyNot;
        auto account = parley::server::AccountStore::fromText(flag, &whyNot);
        if (!account) {
            std::cerr << "parley-server: --account \"" << flag << "\": " << whyNot << '\n';
            return kExitBadArguments;
        }
        options.accounts.push_back(std::move(*account));
    }
    if (!accountsFile.empty()) {
        parley::server::AccountStore fromFile;
        try {
            fromFile.loadFile(accountsFile);
        } catch (const std::exception& e) {
            std::cerr << "parley-server: " << e.what() << '\n';
            return kExitBadArguments;
        }
        for (auto& account : fromFile.all()) options.accounts.push_back(std::move(account));
    }
    std::string bindError;
    options.bindAddress = bindAddressOf(options.bindAddress, bindError);
    if (options.bindAddress.empty()) {
        std::cerr << "parley-server: " << bindError << '\n';
        return kExitBadArguments;
    }
    auto millis = [](double seconds) {
        return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
    };
    options.crowdInterval = std::chrono::milliseconds(crowdIntervalMs);
    options.loginTimeout = millis(loginTimeoutSeconds);
    options.writeHold.time = std::chrono::microseconds(std::llround(writeHoldMs * 1000));
    options.web.requestTimeout = millis(webRequestTimeoutSeconds);

    sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    parley::server::ReferenceServer server(options);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << "parley-server: " << e.what() << '\n';
        return kExitCannotStart;
    }
    const std::string& at = options.bindAddress;
    std::cout << "chat server listening on " << parley::server::endpointText(at, server.chatPort())
              << '\n';
    if (options.enableWeb) {
        std::cout << "account web server listening on "
                  << parley::server::endpointText(at, server.webPort()) << '\n';
    }
    std::cout << server.accounts().all().size() << " accounts"
              << (options.crowd ? ", with a crowd" : "") << "; Ctrl-C stops" << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    std::cout << "stopping" << std::endl;
    server.stop();
    return 0;
}
