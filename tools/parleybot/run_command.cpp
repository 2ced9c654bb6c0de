// `parleybot run`: one bot on a chat server, logged in and in a room, with a
// readable transcript. A dropped or failed chat connection is retried with
// capped exponential backoff (1 s, 2 s, 4 s ... 30 s), reset by each login;
// a refused login ends the program with exit code 3; Ctrl-C disconnects.
// The passy and password come from their flags, files or environment
// variables (secret_options.h) and are never printed.
#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "commands.h"
#include "login_outcome.h"
#include "runtime.h"
#include "secret_options.h"
#include "server_address.h"
#include "settings_flags.h"
#include "transcript.h"

namespace parleybot::cli {

namespace {

using namespace std::chrono_literals;
constexpr std::chrono::seconds kFirstBackoff = 1s;
constexpr std::chrono::seconds kMaxBackoff = 30s;

struct RunOptions {
    std::string server;
    std::string user;
    std::string passy;     // from `secrets` once the command line is parsed
    std::string password;
    bool guest = false;
    std::string room;
    int roomNumber = 1;
    std::string idName, idLocation, idEmail, avatar;
    double duration = 0;     // seconds; 0 runs until Ctrl-C
    int maxReconnects = -1;  // in a row without a login; -1: no limit
    Settings settings;
    std::unique_ptr<SecretOptions> secrets;  // where passy and password come from
};

// The transcript, and the outcome notices for the session to act on.
class RunEvents : public TranscriptEvents {
public:
    using TranscriptEvents::TranscriptEvents;
    std::function<void(const LoginOutcome&)> onLogin;
    std::function<void(const WebFlowOutcome&)> onWebFlow;
    void loginDone(const LoginOutcome& o) override {
        if (onLogin) onLogin(o);
    }
    void webFlowDone(const WebFlowOutcome& o) override {
        if (onWebFlow) onWebFlow(o);
    }
};

class RunSession {
public:
    RunSession(const RunOptions& options, ServerAddress server)
        : options_(options),
          server_(std::move(server)),
          transcript_(std::cout, [this] { return runtime_.bot().status(); }),
          runtime_(io_, options.settings, &transcript_) {
        transcript_.guest = options.guest;
        transcript_.then = [this](const EventRecord& e) { onEvent(e); };
        transcript_.onLogin = [this](const LoginOutcome& o) {
            everLoggedIn_ = everLoggedIn_ || o.loggedIn;
            if (!stopping_ && refusedForGood(o)) stop(kExitLoginFailed, "login refused");
        };
        transcript_.onWebFlow = [this](const WebFlowOutcome& o) {
            if (!stopping_ && refusedForGood(o)) stop(kExitLoginFailed, "login refused");
        };
        runtime_.onShowMessage = [this](std::string_view t) { say("message: " + printable(t)); };
        runtime_.onDiagnostic = [this](std::string_view t) { say("diagnostic: " + printable(t)); };
        runtime_.onSocketClosed = [this](std::string_view reason) { onClosed(reason); };
    }

    int run() {
        signals_.async_wait([this](const asio::error_code& ec, int) {
            if (!ec) stop(kExitOk, "interrupted: disconnecting");
        });
        if (options_.duration > 0) {
            endTimer_.expires_after(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::duration<double>(options_.duration)));
            endTimer_.async_wait([this](const asio::error_code& ec) {
                if (ec) return;
                if (everLoggedIn_) {
                    stop(kExitOk, "time is up: disconnecting");
                } else {
                    stop(kExitFailure, "time is up without a login");
                }
            });
        }
        warnOfWebHostsOnTheChatHost();
        connect();
        io_.run();
        return exitCode_;
    }

private:
    void say(const std::string& line) { transcript_.say(line); }

    std::string credentials() const {
        if (options_.guest) return "as a guest";
        if (!options_.passy.empty()) return "(passy ***)";
        return "(password ***)";
    }

    // The control takes whatever comes from a web server's host for a web
    // reply: a chat server on that host would never get its login answered.
    void warnOfWebHostsOnTheChatHost() {
        const Settings& s = options_.settings;
        for (const auto& [flag, host] : {std::pair{"--registration-host", s.registrationHost},
                                         std::pair{"--members-host", s.membersHost}}) {
            if (host != server_.host) continue;
            say(std::string("warning: ") + flag + " " + printable(host) +
                " is the chat server's host: what that host sends is read as web replies, so "
                "the chat login cannot complete; name the web server differently (for "
                "instance localhost for 127.0.0.1)");
        }
    }

    void connect() {
        say("connecting to " + server_.host + ":" + std::to_string(server_.port) + " as " +
            printable(options_.user) + " " + credentials());
        try {
            runtime_.bot().Connect(server_.host, server_.port, options_.user, options_.password,
                                   options_.passy, options_.idName, options_.idLocation,
                                   options_.idEmail, {}, options_.avatar, 0, options_.guest);
        } catch (const std::exception& e) {
            stop(kExitFailure, std::string("cannot connect: ") + e.what());
        }
    }

    void onEvent(const EventRecord& e) {
        if (stopping_) return;
        if (e.id == DispatchId::Connected) {
            failuresInRow_ = 0;
            if (!options_.room.empty()) goToRoom();
        }
    }

    void goToRoom() {
        say("going to " + printable(options_.room) + " room " + std::to_string(options_.roomNumber));
        try {
            runtime_.bot().rmgotoURL(options_.room, static_cast<std::int16_t>(options_.roomNumber),
                                     true);
        } catch (const std::exception& e) {
            say(std::string("cannot go to the room: ") + e.what());
        }
    }

    void onClosed(std::string_view reason) {
        // A web server closing after its reply is the normal end of it.
        if (stopping_ || runtime_.onWebServer()) return;
        ++failuresInRow_;
        if (options_.maxReconnects >= 0 && failuresInRow_ > options_.maxReconnects) {
            stop(kExitFailure, "disconnected (" + std::string(reason) + "); giving up");
            return;
        }
        const auto delay = std::min(kMaxBackoff, kFirstBackoff * (1 << std::min(failuresInRow_ - 1, 5)));
        say("disconnected (" + std::string(reason) + "); reconnecting in " +
            std::to_string(delay.count()) + " s");
        retryTimer_.expires_after(delay);
        retryTimer_.async_wait([this](const asio::error_code& ec) {
            if (!ec && !stopping_) connect();
        });
    }

    void stop(int code, const std::string& why) {
        if (stopping_) return;
        stopping_ = true;
        exitCode_ = code;
        say(why);
        retryTimer_.cancel();
        endTimer_.cancel();
        signals_.cancel();
        try {
            if (runtime_.socket().State() != Socket::kClosed) runtime_.bot().Disconnect();
        } catch (const std::exception&) {
            runtime_.socket().Close();
        }
        io_.stop();
    }

    const RunOptions& options_;
    ServerAddress server_;
    asio::io_context io_;
    RunEvents transcript_;
    BotRuntime runtime_;
    asio::signal_set signals_{io_, SIGINT, SIGTERM};
    asio::steady_timer retryTimer_{io_};
    asio::steady_timer endTimer_{io_};
    int failuresInRow_ = 0;
    bool everLoggedIn_ = false;
    bool stopping_ = false;
    int exitCode_ = kExitOk;
};

// Exactly one way to log in: the passy, the password or --guest; a complaint
// otherwise (the program exits with 2).
std::optional<std::string> credentialsProblem(const RunOptions& o, const SecretOptions& secrets) {
    const int ways = secrets.has(Secret::passy) + secrets.has(Secret::password) + o.guest;
    if (ways == 0)
        return "give the passy (" + SecretOptions::formsOf(Secret::passy) + "), the password (" +
               SecretOptions::formsOf(Secret::password) + ") or --guest";
    if (ways > 1) return std::string("give only one of the passy, the password and --guest");
    if (!o.guest && o.passy.empty() && o.password.empty())
        return std::string("the passy or password is empty");
    return std::nullopt;
}

}  // namespace

Subcommand addRunCommand(CLI::App& app) {
    auto* command = app.add_subcommand(
        "run", "Put a bot on a chat server: log in, go to a room and print what happens");
    auto o = std::make_shared<RunOptions>();
    command->add_option("--server", o->server, "Chat server as HOST:PORT")
        ->required()
        ->check(checkServerAddress);
    command->add_option("--user", o->user, "Account name")->required();
    const std::string credentials =
        "Credentials (exactly one of: the passy, the password, whose passy is fetched from the "
        "registration web server first, or --guest)";
    o->secrets = std::make_unique<SecretOptions>(
        *command, credentials, std::initializer_list{Secret::passy, Secret::password});
    command->add_flag("--guest", o->guest, "Log in as a guest")->group(credentials);
    command->add_option("--room", o->room, "Address (URL) of the room to go to after login");
    command->add_option("--room-number", o->roomNumber, "Number of the room at that address")
        ->capture_default_str()
        ->check(CLI::Range(0, 32767));
    command->add_option("--id-name", o->idName, "Identity name");
    command->add_option("--id-location", o->idLocation, "Identity location");
    command->add_option("--id-email", o->idEmail, "Identity e-mail text");
    command->add_option("--avatar", o->avatar, "Picture file for the avatar (default: built in)");
    command->add_option("--duration", o->duration,
                        "Disconnect and end after this many seconds (default: run until Ctrl-C)")
        ->check(CLI::NonNegativeNumber);
    command->add_option("--max-reconnects", o->maxReconnects,
                        "Give up after this many reconnects in a row without a login (-1: never)")
        ->capture_default_str()
        ->check(CLI::Range(-1, 1000000));
    addSettingsFlags(*command, o->settings);
    return {command, [o] {
        std::ostringstream warning;
        auto problem = o->secrets->resolve(warning);
        if (!problem) {
            o->passy = o->secrets->value(Secret::passy);
            o->password = o->secrets->value(Secret::password);
            problem = credentialsProblem(*o, *o->secrets);
        }
        if (problem) {
            std::cerr << "run: " << *problem << "\n";
            return kExitBadArguments;
        }
        std::cerr << warning.str() << std::flush;
        RunSession session(*o, *parseServerAddress(o->server));
        return session.run();
    }};
}

}  // namespace parleybot::cli
