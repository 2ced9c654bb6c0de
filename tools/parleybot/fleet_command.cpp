// `parleybot fleet`: a load generator. N guest bots on one io_context log in
// to a chat server, enter their rooms and, with --talk, talk once each; the
// report says how many made it, how fast, what they heard and what each
// cost in memory. --embedded runs the reference chat server in this process.
//
// Exit codes: 0 when every bot reached its room (and every talk was heard),
// 1 when any bot failed or a talk went missing, 2 for bad arguments or when
// the bots need more open files than the hard limit allows (said before
// anything connects).
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "bot_log.h"
#include "commands.h"
#include "fleet_log.h"
#include "fleet_metrics.h"
#include "fleet_plan.h"
#include "fleet_progress.h"
#include "fleet_report.h"
#include "fleet_run.h"
#include "fleet_system.h"
#include "parley-server/reference_server.h"
#include "server_address.h"

namespace parleybot::cli {

namespace {

constexpr std::size_t kMaxPrefix = 200;  // the login name holds 255 bytes, suffix and number included

struct FleetArgs {
    std::string server;
    bool embedded = false;
    fleet::Plan plan;
    int timeoutSeconds = 30;
    std::string metricsAddress;
    bool metricsPerBot = false;
    LogFormat logFormat = LogFormat::text;
};

// The soft limit raised to the hard one; false (with the reason told) when
// the fleet would still run out of open files.
bool enoughOpenFiles(std::size_t count, bool embedded) {
    const fleet::FileLimit limit = fleet::raiseOpenFileLimit();
    const std::size_t needed = fleet::descriptorsNeeded(count, embedded);
    if (needed <= limit.soft) return true;
    std::cerr << "parleybot fleet: " << count << " bots need " << needed
              << " open files" << (embedded ? " (the embedded server holds one per bot too)" : "")
              << ", but the limit is " << limit.soft << " (hard limit " << limit.hard
              << "); raise the hard limit (ulimit -Hn, prlimit) or run fewer bots\n";
    return false;
}

int runFleetCommand(FleetArgs& args) {
    fleet::Plan& plan = args.plan;
    if (plan.namePrefix.empty() || plan.namePrefix.size() > kMaxPrefix) {
        std::cerr << "parleybot fleet: --name-prefix needs 1 to " << kMaxPrefix << " bytes\n";
        return kExitBadArguments;
    }
    if (args.embedded == !args.server.empty()) {
        std::cerr << "parleybot fleet: give either --server HOST:PORT or --embedded\n";
        return kExitBadArguments;
    }
    if (!enoughOpenFiles(plan.count, args.embedded)) return kExitBadArguments;

    std::unique_ptr<parley::server::ReferenceServer> server;
    if (args.embedded) {
        parley::server::ServerOptions options;
        options.enableWeb = false;
        // Every bot comes from 127.0.0.1, and as many may be logging in at once.
        options.preLogin.perAddress = std::max<std::size_t>(plan.count, 1);
        server = std::make_unique<parley::server::ReferenceServer>(options);
        try {
            server->start();
        } catch (const std::exception& e) {
            std::cerr << "parleybot fleet: the embedded server did not start: " << e.what() << '\n';
            return kExitFailure;
        }
        plan.host = "127.0.0.1";
        plan.port = server->chatPort();
    } else {
        const auto address = parseServerAddress(args.server);
        plan.host = address->host;
        plan.port = address->port;
    }

    fleet::FleetWatches watches;
    fleet::FleetProgress progress(std::cout, ::isatty(STDOUT_FILENO) == 1);
    watches.add(&progress);
    std::optional<fleet::FleetMetrics> metrics;
    if (!args.metricsAddress.empty()) watches.add(&metrics.emplace(args.metricsAddress, args.metricsPerBot));
    JsonLog jsonLog(std::cerr);
    fleet::FleetLog log(jsonLog);
    if (args.logFormat == LogFormat::json) watches.add(&log);
    fleet::RunTimes times;
    times.timeout = std::chrono::seconds(args.timeoutSeconds);
    fleet::Outcome outcome;
    try {
        outcome = fleet::runFleet(plan, times, [&](std::string_view line) { progress.show(line); }, &watches);
    } catch (const Error& e) {  // the metrics address cannot be served
        std::cerr << "parleybot fleet: " << e.what() << '\n';
        if (server) server->stop();
        return kExitBadArguments;
    }
    if (server) server->stop();
    std::cout << fleet::report(plan, outcome, args.embedded) << std::flush;
    return fleet::succeeded(plan, outcome) ? kExitOk : kExitFailure;
}

}  // namespace

Subcommand addFleetCommand(CLI::App& app) {
    auto args = std::make_shared<FleetArgs>();
    auto* command = app.add_subcommand(
        "fleet", "Log in a fleet of guest bots on one event loop, put them in rooms and report "
                 "how many made it, how fast and at what memory per bot");
    command->add_option("--server", args->server, "the chat server, HOST:PORT")
        ->check([](const std::string& text) { return checkServerAddress(text); });
    command->add_flag("--embedded", args->embedded,
                      "run the reference chat server in this process (no web server) instead");
    command->add_option("--count", args->plan.count, "how many bots")
        ->required()
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    command->add_option("--rooms", args->plan.rooms,
                        "how many rooms the bots are dealt to in turn (default: one per 100 bots)")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    command->add_flag("--talk", args->plan.talk,
                      "once all are in, every bot talks once; count the talks each room hears");
    command->add_option("--in-flight", args->plan.inFlight,
                        "logins under way at once, at most (default " + std::to_string(fleet::kDefaultInFlight) + ")")
        ->check(CLI::Range(std::size_t{1}, std::size_t{100000}));
    command->add_option("--ungreeted", args->plan.ungreeted,
                        "connects the server has not yet answered, at most (they wait in its accept "
                        "queue, which drops connects once full); 0, the default: no bound")
        ->check(CLI::Range(std::size_t{0}, std::size_t{100000}));
    command->add_option("--name-prefix", args->plan.namePrefix,
                        "base names are this and the bot's number (default fleet)");
    command->add_option("--timeout", args->timeoutSeconds,
                        "seconds a bot has from its connect to its room listing (default 30)")
        ->check(CLI::Range(1, 3600));
    command->add_option("--metrics", args->metricsAddress,
                        "serve the fleet's metrics on HOST:PORT (/metrics, summed over the bots; "
                        "/healthz)")
        ->type_name("HOST:PORT");
    command->add_flag("--metrics-per-bot", args->metricsPerBot,
                      "each bot's own series with a bot label instead of the sums (a series set "
                      "per bot)");
    addLogFormatFlag(*command, args->logFormat);
    return {command, [args] { return runFleetCommand(*args); }};
}

}  // namespace parleybot::cli
