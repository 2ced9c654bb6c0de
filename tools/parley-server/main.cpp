// parley-server: the reference chat server and account web server as a
// program of its own, so bots can be tried against it.
#include <csignal>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "reference_server.h"

namespace {

// Both signals are blocked before the server starts its threads, so they
// inherit the mask and the main thread alone takes them, with sigwait.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"parley-server: the reference chat server and account web server, on "
                 "ports of their own, sharing one account store"};
    parley::server::ServerOptions options;
    std::vector<std::string> accountFlags;
    int crowdIntervalMs = 4000;

    app.add_option("--port", options.chatPort,
                   "TCP port of the chat server (0: any free port)")
        ->required();
    app.add_option("--web-port", options.webPort,
                   "TCP port of the account web server (default 0: any free port)");
    app.add_option("--accounts", options.accountsFile,
                   "file of accounts, one \"name:password\" per line (# starts a comment)")
        ->check(CLI::ExistingFile);
    app.add_option("--account", accountFlags,
                   "an account as name:password; may be given more than once");
    app.add_flag("--crowd", options.crowd,
                 "put simulated occupants (Mara, Tobin, Quill) into every room a client enters");
    app.add_option("--crowd-interval", crowdIntervalMs,
                   "milliseconds between the crowd's own moves and talks (default 4000)")
        ->check(CLI::Range(50, 3600000));
    app.add_option("--bind", options.bindAddress,
                   "address both servers listen on (default 127.0.0.1)");
    app.add_flag("--no-web", [&](std::int64_t) { options.enableWeb = false; },
                 "run the chat server alone, without the account web server");
    CLI11_PARSE(app, argc, argv);

    for (const std::string& flag : accountFlags) {
        auto account = parley::server::AccountStore::fromText(flag);
        if (!account) {
            std::cerr << "--account expects name:password, got a value without a name\n";
            return 2;
        }
        options.accounts.push_back(std::move(*account));
    }
    options.crowdInterval = std::chrono::milliseconds(crowdIntervalMs);

    sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    parley::server::ReferenceServer server(options);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << "parley-server: " << e.what() << '\n';
        return 1;
    }
    std::cout << "chat server listening on " << options.bindAddress << ':' << server.chatPort()
              << '\n';
    if (options.enableWeb) {
        std::cout << "account web server listening on " << options.bindAddress << ':'
                  << server.webPort() << '\n';
    }
    std::cout << server.accounts().all().size() << " accounts"
              << (options.crowd ? ", with a crowd" : "") << "; Ctrl-C stops" << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    std::cout << "stopping" << std::endl;
    server.stop();
    return 0;
}
