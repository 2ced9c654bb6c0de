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

#include "event_log.h"
#include "listener.h"
#include "reference_server.h"

namespace {

constexpr int kExitCannotStart = 1;
constexpr int kExitBadArguments = 2;

// Both signals are blocked before the server starts its threads, so they
// inherit the mask and the main thread alone takes them, with sigwait.
sigset_t stopSignals() {
    // The same set must go to both pthread_sigmask and sigwait, since sigwait may only wait for
    // signals that are blocked.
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
        // EBADF alone means the descriptor is closed. One that is open, or that fails in another
        // way, is left as it is.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // open hands out the lowest free number, so for a closed descriptor it usually returns
        // that very number. With only stdout closed it returns 1, which equals fd and has to stay
        // open; closing it here would free the number again.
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
    // An IPv4 or IPv6 literal is returned as typed, without a lookup; only text that does not
    // parse goes on to the resolver.
    asio::ip::make_address(given, ec);
    if (!ec) return given;
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    // This form of resolve blocks the calling thread until the lookup ends, so the local
    // io_context never has to run.
    const auto results = resolver.resolve(given, "", ec);
    // Only the first result is used: a name with both an IPv6 and an IPv4 address is listened to
    // on whichever the resolver puts first.
    if (!ec && !results.empty()) return results.begin()->endpoint().address().to_string();
    error = "--bind: \"" + given + "\" is not an IP address, and as a host name it does not " +
            "resolve (" + (ec ? ec.message() : std::string("no address")) +
            "); give an address such as 127.0.0.1 or ::1";
    return {};
}

// "HOST:PORT" or "[IPv6]:PORT" of --metrics into the address to bind and
// the port; false with `error` set when it is neither.
bool splitHostPort(const std::string& given, std::string& host, std::uint16_t& port,
                   std::string& error) {
    // The last colon splits host from port, so the colons of an IPv6 address stay in the host:
    // "[::1]:9100" is cut at index 5 into "[::1]" and "9100", and the brackets come off below.
    const auto colon = given.rfind(':');
    // Set ahead of the checks so that each early return carries it. It is still filled on success,
    // so the caller must go by the return value and not by this text.
    error = "--metrics: \"" + given + "\" is not HOST:PORT (such as 127.0.0.1:9100)";
    if (colon == std::string::npos || colon == 0 || colon + 1 == given.size()) return false;
    host = given.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string digits = given.substr(colon + 1);
    // Digits alone, and at most five of them, mean that stoul can neither throw nor overflow.
    // "99999" passes here and is caught by the range check below.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5) return false;
    const unsigned long value = std::stoul(digits);
    if (value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    std::string bindError;
    host = bindAddressOf(host, bindError);
    if (host.empty()) {
        // The message from bindAddressOf begins with "--bind: ". Its first colon is at index 6, so
        // cutting from 8 removes that prefix and lets the right flag be named.
        error = "--metrics: " + bindError.substr(bindError.find(':') + 2);
        return false;
    }
    return true;
}

}  // namespace

// Works in stages whose order matters: parse the flags, check and convert their values into
// ServerOptions, block the signals, start the server, report the addresses, then sleep until a
// signal. What the stages before start() reject ends with kExitBadArguments while nothing is
// listening yet; what start() throws ends with kExitCannotStart.
int main(int argc, char** argv) {
    // Has to come before anything opens a descriptor or writes a line.
    detachFromMissingOutput();
    CLI::App app{"parley-server: the reference chat server and account web server, on "
                 "ports of their own, sharing one account store"};
    // Many flags below write straight into this object during parse, so a flag that is not given
    // leaves the default from ServerOptions in place.
    parley::server::ServerOptions options;
    std::vector<std::string> accountFlags;
    std::string accountsFile;
    // These locals hold values in the units of the command line; they are converted into options
    // once parsing has succeeded.
    int crowdIntervalMs = 4000;
    double loginTimeoutSeconds = 30;
    double writeHoldMs = 0;
    double webRequestTimeoutSeconds = 10;
    std::string metricsAddress;
    std::string logFormat = "text";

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
    // The upper bound 1 << 30 is 1 GiB, the largest power of two that a 32-bit int can hold.
    app.add_option("--login-bytes-total", options.preLogin.totalBytes,
                   "bytes all chat connections that have not logged in may hold together; past "
                   "it the oldest of them are closed first (default 33554432, 32 MiB)")
        ->check(CLI::Range(1024, 1 << 30));
    app.add_option("--login-connections-per-address", options.preLogin.perAddress,
                   "chat connections one client address (for IPv6, one /64) may hold open before "
                   "their login is complete; a further one is closed at once (default 32)")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--metrics", metricsAddress,
                   "serve Prometheus metrics at http://HOST:PORT/metrics, and /healthz (200 while "
                   "the server serves); PORT 0: any free port");
    app.add_flag("--web-ui", options.webUi,
                 "serve the live page of the world at /world on the account web server's port");
    app.add_option("--log-format", logFormat,
                   "text (default) or json: one JSON object per line, with every login, refused "
                   "login and logout besides")
        ->check(CLI::IsMember({"text", "json"}));
    app.add_option("--write-hold-ms", writeHoldMs,
                   "milliseconds a session's output may wait for more before it is written, so "
                   "that many clients entering rooms at once get fewer, larger writes (default 0: "
                   "written at the end of each turn of the loop)")
        ->check(CLI::Range(0.0, 100.0));
    app.add_option("--write-hold-bytes", options.writeHold.bytes,
                   "bytes of held output after which a session is written at once (default 65536)")
        ->check(CLI::Range(1, 1 << 24));
    // The flag switches something off while the option says what is on, so a callback stores the
    // opposite instead of binding the field.
    app.add_flag("--no-web", [&](std::int64_t) { options.enableWeb = false; },
                 "run the chat server alone, without the account web server");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help arrives as a ParseError too. app.exit prints the help or the error and returns 0
        // for help; the library's various other codes are all folded into one.
        return app.exit(e) == 0 ? 0 : kExitBadArguments;
    }

    // Accounts from flags go in ahead of those from the file, and the first bad one ends the
    // program.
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
        // The file is read here and not left to start() through options.accountsFile: there a bad
        // line would throw and end with kExitCannotStart, as if a port were taken.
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
    // The resolved address replaces the name, so the lines printed later show the address really
    // used. Whether it can be bound shows only in start().
    options.bindAddress = bindAddressOf(options.bindAddress, bindError);
    if (options.bindAddress.empty()) {
        std::cerr << "parley-server: " << bindError << '\n';
        return kExitBadArguments;
    }
    if (!metricsAddress.empty()) {
        std::string metricsError;
        if (!splitHostPort(metricsAddress, options.metricsAddress, options.metricsPort,
                           metricsError)) {
            std::cerr << "parley-server: " << metricsError << '\n';
            return kExitBadArguments;
        }
        options.metrics = true;
    }
    // Checked after parsing, because the two flags may come in either order.
    if (options.webUi && !options.enableWeb) {
        std::cerr << "parley-server: --web-ui needs the account web server (drop --no-web)\n";
        return kExitBadArguments;
    }
    // Must be declared before the server: options keeps only a pointer to it, and locals are
    // destroyed in reverse order, so the log is still there while the server's destructor runs.
    parley::server::EventLog log(
        logFormat == "json" ? parley::server::LogFormat::json : parley::server::LogFormat::text,
        std::cout);
    options.watchers.push_back(&log);
    // Fractions of a millisecond are cut off: 2.5 s gives 2500 ms. The smallest value the flags
    // allow, 0.1 s, gives 100 ms, so a timeout never becomes 0.
    auto millis = [](double seconds) {
        return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
    };
    options.crowdInterval = std::chrono::milliseconds(crowdIntervalMs);
    options.loginTimeout = millis(loginTimeoutSeconds);
    // Kept in microseconds so that a part of a millisecond survives: 0.25 ms becomes 250 us, where
    // whole milliseconds would give 0.
    options.writeHold.time = std::chrono::microseconds(std::llround(writeHoldMs * 1000));
    options.web.requestTimeout = millis(webRequestTimeoutSeconds);

    sigset_t signals = stopSignals();
    // From here on a signal stays pending instead of ending the program, so one sent while the
    // server is starting is picked up by sigwait later.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    parley::server::ReferenceServer server(options);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << "parley-server: " << e.what() << '\n';
        return kExitCannotStart;
    }
    using parley::server::endpointText;
    auto listening = [&log](const char* server, const char* label, const std::string& at) {
        log.info("listening", {{"server", std::string(server)}, {"address", at}},
                 std::string(label) + " listening on " + at);
    };
    const std::string& at = options.bindAddress;
    // The port is asked of the server and not taken from options, where 0 may stand for any free
    // port.
    listening("chat", "chat server", endpointText(at, server.chatPort()));
    if (options.enableWeb) listening("web", "account web server", endpointText(at, server.webPort()));
    if (options.webUi) {
        // The check of --web-ui against --no-web above guarantees that there is a web server, and
        // so a real port, here.
        const std::string page = "http://" + endpointText(at, server.webPort()) + "/world";
        log.info("web_ui", {{"url", page}}, "live page of the world at " + page);
    }
    if (options.metrics) {
        listening("metrics", "metrics server",
                  endpointText(options.metricsAddress, server.metricsPort()));
    }
    // Counted from the server's own store after start(), not from the options that filled it.
    const auto accounts = static_cast<std::int64_t>(server.accounts().all().size());
    log.info("ready", {{"accounts", accounts}, {"crowd", options.crowd}},
             std::to_string(accounts) + " accounts" + (options.crowd ? ", with a crowd" : "") +
                 "; Ctrl-C stops");

    int received = 0;
    // The main thread sleeps here while the server's own threads do the work; which of the two
    // signals came makes no difference.
    sigwait(&signals, &received);
    log.info("stopping", {}, "stopping");
    // Returns once the server's thread has been joined. The destructor calls stop() again, which
    // then finds nothing running and returns.
    server.stop();
    return 0;
}
