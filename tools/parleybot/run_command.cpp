// `parleybot run`: one bot on a chat server, kept online by a Runner and
// printing a readable transcript. The Runner logs in, reconnects after a
// drop or a failed attempt with jittered exponential backoff, goes back to
// the room after every login and paces what it sends. A refused login or
// password ends the program with exit code 3; giving up after the attempt
// limit with 1; Ctrl-C, SIGTERM, SIGHUP and --duration disconnect and exit 0. The passy and
// password come from their flags, files or environment variables
// (secret_options.h) and are never printed.
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "bot_log.h"
#include "commands.h"
#include "number_flags.h"
#include "parleybot/runner.h"
#include "runtime.h"
#include "secret_options.h"
#include "server_address.h"
#include "settings_flags.h"
#include "transcript.h"

namespace parleybot::cli {

namespace {

// Keeps the fraction, so 1500 ms gives 1.5; the flags, their defaults and the JSON fields all hold
// plain doubles of seconds.
double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }
// The way back from a flag's value to a Duration. duration_cast rounds toward zero, so a fraction
// finer than one tick of Duration is dropped.
Duration fromSeconds(double s) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

// Only adds an "s", so it suits nouns with a regular plural: 1 gives "1 attempt", 0 and 2 give "0
// attempts" and "2 attempts".
std::string countOf(int n, const std::string& thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// The precision counts significant digits, not decimals: 0.51234 s prints as "0.512 s" and 12.34 s
// as "12.3 s".
std::string secondsText(Duration d) {
    std::ostringstream out;
    out.precision(3);
    out << seconds(d) << " s";
    return out.str();
}

// Filled in two stages: the flags write into it while the command line is parsed, then the
// subcommand's callback adds the secrets and splits `server` into login.host and login.port.
// RunSession keeps a reference to it, so it has to outlive the session.
struct RunOptions {
    std::string server;
    LoginDetails login;
    std::string room;
    int roomNumber = 1;
    double duration = 0;  // seconds; 0 runs until Ctrl-C
    // This default and those below are read from default-made settings objects, so --help shows
    // the library's own values and a change there needs none here.
    double reconnectCap = seconds(BackoffSettings{}.cap);
    int maxAttempts = BackoffSettings{}.maxAttempts;
    double loginTimeout = seconds(SupervisorSettings{}.loginDeadline);
    double rate = SupervisorSettings{}.rate;
    int burst = static_cast<int>(SupervisorSettings{}.burst);
    double silenceTimeout = 0;  // seconds; 0: off
    Settings settings;
    // A pointer because SecretOptions is built on the CLI subcommand, which a default-made
    // RunOptions knows nothing of; addRunCommand sets it before the callback can use it.
    std::unique_ptr<SecretOptions> secrets;  // where passy and password come from
    std::string proxyPassword;               // from `secrets` too
    std::string recordTo;                    // --record
    std::string metricsAddress;              // --metrics
    LogFormat logFormat = LogFormat::text;
};

RunnerOptions runnerOptions(const RunOptions& o) {
    RunnerOptions r;
    r.settings = o.settings;
    r.supervision.loginDeadline = fromSeconds(o.loginTimeout);
    r.supervision.rate = o.rate;
    r.supervision.burst = static_cast<std::size_t>(o.burst);
    // With 0 the field is left as RunnerOptions made it, rather than being set to a timeout of
    // zero length.
    if (o.silenceTimeout > 0) r.supervision.silenceTimeout = fromSeconds(o.silenceTimeout);
    BackoffSettings backoff;
    backoff.cap = fromSeconds(o.reconnectCap);
    // Keeps the base from exceeding the cap when the user asks for a very short one: with a base
    // of 1 s, --reconnect-cap 0.5 lowers the base to 0.5 s as well.
    backoff.base = std::min(backoff.base, backoff.cap);
    backoff.maxAttempts = o.maxAttempts;
    r.strategy = std::make_shared<ExponentialBackoff>(backoff);
    r.recordTo = o.recordTo;
    r.metricsAddress = o.metricsAddress;
    return r;
}

// The switch has no default, so a compiler can warn when EndReason gains a value that is not
// placed here. The reasons that break out share the general failure code below.
int exitCodeOf(supervise::EndReason reason) {
    switch (reason) {
        case supervise::EndReason::Stopped: return kExitOk;
        case supervise::EndReason::LoginRefused:
        case supervise::EndReason::PasswordRefused: return kExitLoginFailed;
        case supervise::EndReason::GaveUp:
        case supervise::EndReason::CannotConnect: break;
    }
    return kExitFailure;
}

using Fields = JsonLog::Fields;

// Keeps the latest room listing's address, before the transcript hears of it.
class RoomTracker : public EventSink {
public:
    explicit RoomTracker(EventSink& next) : next_(next) {}
    void onEvent(const Event& event) override {
        // Stored before the event is passed on because a JSON line written for this same event
        // calls context(), which reads `room`; the other way round, that line would still name the
        // previous room.
        if (const auto* change = std::get_if<events::roomChange>(&event)) room = printable(change->roomURL);
        next_.onEvent(event);
    }
    // Not cleared when the connection drops; context() hides it while the bot is not connected.
    std::string room;

private:
    EventSink& next_;
};

// The Runner's notices as transcript lines, or as JSON log lines.
class RunSession : public SupervisorEvents {
public:
    // Events run from runner_ through rooms_ to transcript_, while the Runner's own notices come
    // straight to this object. The status lambda names runner_ before that member is built, which
    // works only as long as transcript_ does not call it during construction. The lambdas hold
    // `this`, so the session must stay where it was built.
    explicit RunSession(const RunOptions& options)
        : options_(options),
          transcript_(std::cout, [this] { return runner_.bot().status(); }),
          rooms_(transcript_),
          runner_(options.login, runnerOptions(options), &rooms_, this) {
        // Guest is tested first, and then an empty password means a passy login. That reading
        // relies on credentialsProblem having turned away an empty password and a mix of ways to
        // log in.
        transcript_.loginWith = options.login.guest          ? LoginWith::guest
                                : options.login.password.empty() ? LoginWith::passy
                                                                 : LoginWith::password;
        transcript_.then = [this](const EventRecord& e) {
            // Once set it stays set: a drop after a successful login must not make the end of
            // --duration count as a run that never logged in.
            everLoggedIn_ = everLoggedIn_ || e.id == DispatchId::Connected;
        };
        // Having a value in json_ is also what tells say() to write JSON, so the session's own
        // lines and the transcript's switch format together.
        if (options.logFormat == LogFormat::json) {
            json_.emplace(std::cerr);
            transcript_.lines = [this](std::string_view event, const std::string& line) {
                json_->write("info", context(), event, line);
            };
        }
        // Done here so that the proxy is in place before run() makes the first connection. A
        // malformed proxy address throws, and the constructor then fails.
        runner_.socket().setOptions(socketOptionsOf(options.settings, options.proxyPassword));
        runner_.host().onMessage = [this](std::string_view t) { say("message: " + printable(t), "message"); };
        runner_.host().onDiagnostic = [this](std::string_view t) {
            say("diagnostic: " + printable(t), "diagnostic", "warning");
        };
    }

    // Arms the signal and time handlers, states the room, then stays in runner_.run() until the
    // Runner ends. Both handlers sit on the Runner's io_context, so they can fire only while that
    // is being run, and both end the session through stop().
    int run() {
        signals_.async_wait([this](const asio::error_code& ec, int) {
            // An error code means the wait was cancelled, as happens after the run below, and not
            // that a signal came.
            if (!ec) stop("interrupted: disconnecting", "interrupted");
        });
        if (options_.duration > 0) {
            // The time counts from here, so connecting, failed attempts and the waits between them
            // all use it up.
            endTimer_.expires_after(fromSeconds(options_.duration));
            endTimer_.async_wait([this](const asio::error_code& ec) {
                if (ec) return;
                if (everLoggedIn_) {
                    stop("time is up: disconnecting", "time_up");
                } else {
                    // stop() makes this an ordinary Stopped end, which exitCodeOf maps to success;
                    // the flag is what lets run() report failure instead.
                    endedWithoutLogin_ = true;
                    stop("time is up without a login", "time_up_without_login");
                }
            });
        }
        warnOfWebHostsOnTheChatHost();
        if (!options_.room.empty()) {
            say("going to " + printable(options_.room) + " room " +
                    std::to_string(options_.roomNumber) + " after every login",
                "room_chosen", "info",
                {{"url", printable(options_.room)}, {"number", options_.roomNumber}});
            // Told once, before the run, although it applies to each login. The cast loses nothing
            // because --room-number accepts only 0 to 32767, the non-negative range of int16_t.
            runner_.goToRoom({options_.room, static_cast<std::int16_t>(options_.roomNumber)});
        }
        const supervise::End end = runner_.run();
        // The Runner may end by itself, for instance on a refused login, with both waits still
        // pending. Cancelling gives their handlers an error code, on which they do nothing.
        signals_.cancel();
        endTimer_.cancel();
        return endedWithoutLogin_ ? kExitFailure : exitCodeOf(end.reason);
    }

private:
    // The way out for the session's own lines. The text form prints only `line` and hands `event`
    // along; `level` and `fields` reach JSON alone, so whatever a reader of the transcript needs
    // must be in `line` too.
    void say(const std::string& line, std::string_view event, std::string_view level = "info",
             const Fields& fields = {}) {
        if (json_) {
            json_->write(level, context(), event, line, fields);
        } else {
            transcript_.say(line, event);
        }
    }

    // Built anew for each JSON line. The session id and the room are blank while the bot is not
    // connected, so lines logged between a drop and the next login do not carry those of the old
    // session.
    LogContext context() {
        const ParleyBot& bot = runner_.bot();
        return {printable(options_.login.user), bot.Connected() ? bot.sidMine() : "", bot.Connected() ? rooms_.room : ""};
    }

    void stop(const std::string& why, std::string_view event) {
        // Said before stopping, so the reason stands ahead of whatever the disconnect itself
        // prints. ended() relies on this line and stays silent for a Stopped end.
        say(why, event);
        runner_.stop();
    }

    // The control takes whatever comes from a web server's host for a web
    // reply: a chat server on that host would never get its login answered.
    void warnOfWebHostsOnTheChatHost() {
        const Settings& s = options_.settings;
        for (const auto& [flag, host] : {std::pair{"--registration-host", s.registrationHost},
                                         std::pair{"--members-host", s.membersHost}}) {
            if (host != options_.login.host) continue;
            say(std::string("warning: ") + flag + " " + printable(host) +
                " is the chat server's host: what that host sends is read as web replies, so "
                "the chat login cannot complete; name the web server differently (for "
                "instance localhost for 127.0.0.1)", "web_host_is_chat_host", "warning");
        }
    }

    // Tells of the step about to start: fetching the passy from the registration web server, or
    // connecting to the chat server. A secret's place is taken by ***, so the line shows which
    // kind is in use without its value.
    void attempting(int attempt, bool fetchingPassy) override {
        const LoginDetails& l = options_.login;
        const std::string n = " (attempt " + std::to_string(attempt) + ")";
        if (fetchingPassy) {
            const Settings& s = runner_.bot().settings();
            say("fetching the passy of " + printable(l.user) + " from " + s.registrationHost + ":" +
                    std::to_string(s.webPort) + " (password ***)" + n,
                "fetching_passy", "info", {{"attempt", attempt}});
            return;
        }
        const std::string how = l.guest ? "as a guest" : l.password.empty() ? "(passy ***)" : "(password ***)";
        say("connecting to " + l.host + ":" + std::to_string(l.port) + " as " + printable(l.user) +
                " " + how + n,
            "connecting", "info", {{"attempt", attempt}, {"server", l.host + ":" + std::to_string(l.port)}});
    }
    void retrying(const supervise::Retry& r) override {
        // The line rounds the delay for reading while the field keeps it whole: 1.23456 s is "1.23
        // s" in the text and 1.23456 in delay_s.
        say("attempt " + std::to_string(r.attempt) + " failed (" + printable(r.reason) +
                "); reconnecting in " + secondsText(r.delay),
            "attempt_failed", "warning",
            {{"attempt", r.attempt}, {"reason", printable(r.reason)}, {"delay_s", seconds(r.delay)}});
    }
    void backOnline(const supervise::BackOnline& b) override {
        say("back online after " + countOf(b.attempts, "attempt") + ", offline for " +
                secondsText(b.offline),
            "back_online", "info", {{"attempts", b.attempts}, {"offline_s", seconds(b.offline)}});
    }
    void dropped(const supervise::Dropped& d) override {
        const std::string calls = callsSummary(d.calls);
        say(std::to_string(d.calls.size()) + " commands not sent: " + calls, "dropped", "warning",
            {{"count", d.calls.size()}, {"calls", calls}});
    }
    void ended(const supervise::End& e) override {
        // A Stopped end was asked for through stop(), which has already given the reason; the
        // other ends are explained only here.
        if (e.reason != supervise::EndReason::Stopped) say(printable(e.text), "ended", "error");
    }

    const RunOptions& options_;
    // The order of these members matters. Each sink is built before the one that feeds it and
    // destroyed after it, so the Runner never outlives the objects it reports to.
    TranscriptEvents transcript_;
    RoomTracker rooms_;
    Runner runner_;
    // Declared after runner_ because the signal set and the timer need its io_context, both when
    // they are built and when they are destroyed.
    asio::signal_set signals_{runner_.io(), SIGINT, SIGTERM, SIGHUP};
    asio::steady_timer endTimer_{runner_.io()};
    std::optional<JsonLog> json_;
    bool everLoggedIn_ = false;
    bool endedWithoutLogin_ = false;
};

// Exactly one way to log in: the passy, the password or --guest; a complaint
// otherwise (the program exits with 2).
std::optional<std::string> credentialsProblem(const LoginDetails& l, const SecretOptions& secrets) {
    // Adds up truth values, so a passy together with --guest makes 2 and is refused. What counts
    // is whether a secret was given, even if it turned out empty.
    const int ways = secrets.has(Secret::passy) + secrets.has(Secret::password) + l.guest;
    if (ways == 0)
        return "give the passy (" + SecretOptions::formsOf(Secret::passy) + "), the password (" +
               SecretOptions::formsOf(Secret::password) + ") or --guest";
    if (ways > 1) return std::string("give only one of the passy, the password and --guest");
    // An empty secret, say from an empty file, passes the count above but must stop here: later
    // code takes an empty password to mean a passy login and would pick the wrong way in.
    for (Secret s : {Secret::passy, Secret::password})
        if (secrets.has(s) && secrets.value(s).empty())
            return "the " + std::string(s == Secret::passy ? "passy" : "password") + " from " +
                   secrets.sourceOf(s) + " is empty";
    return std::nullopt;
}

// The room address travels with a 16-bit length in rmgotoURL: a longer one
// would fail after every login, leaving the bot online in no room.
std::optional<std::string> roomProblem(const std::string& room) {
    constexpr std::size_t kMaxRoomAddress = 0xFFFF;
    // Counts bytes, not characters: 65535 pass and 65536 are refused. No --room at all is an empty
    // string and passes.
    if (room.size() <= kMaxRoomAddress) return std::nullopt;
    return "--room is " + std::to_string(room.size()) + " bytes; a room address is at most " +
           std::to_string(kMaxRoomAddress);
}

// A flag of seconds or of a count, with its range in --help and in the complaint.
CLI::Validator numberIn(double min, double max, bool zeroToo, const std::string& unit) {
    // The lambda copies its arguments because the option keeps it until parsing, long after this
    // call has returned. CLI11 takes an empty result as acceptance and other text as the
    // complaint.
    return CLI::Validator(
        [=](std::string& text) { return checkNumber(text, min, max, zeroToo, unit); },
        zeroToo ? "0 or " + unit : unit);
}

}  // namespace

Subcommand addRunCommand(CLI::App& app) {
    auto* command = app.add_subcommand(
        "run", "Put a bot on a chat server and keep it online: log in, go to a room, print what "
               "happens, reconnect after a drop");
    // Shared because the options are bound by reference to its fields and the callback needs the
    // same object later; the callback's copy of the pointer keeps it alive once this function has
    // returned.
    auto o = std::make_shared<RunOptions>();
    command->add_option("--server", o->server, "Chat server as HOST:PORT")
        ->required()
        ->check(checkServerAddress);
    command->add_option("--user", o->login.user, "Account name")->required();
    const std::string credentials =
        "Credentials (exactly one of: the passy, the password, whose passy is fetched from the "
        "registration web server before each login, or --guest)";
    o->secrets = std::make_unique<SecretOptions>(
        *command, credentials, std::vector<Secret>{Secret::passy, Secret::password, Secret::proxyPassword});
    command->add_flag("--guest", o->login.guest, "Log in as a guest")->group(credentials);
    command->add_option("--room", o->room, "Address (URL) of the room to go to after every login");
    command->add_option("--room-number", o->roomNumber, "Number of the room at that address")
        ->capture_default_str()
        ->check(CLI::Range(0, 32767));
    command->add_option("--id-name", o->login.idName, "Identity name");
    command->add_option("--id-location", o->login.idLocation, "Identity location");
    command->add_option("--id-email", o->login.idEmail, "Identity e-mail text");
    command->add_option("--avatar", o->login.avatarFile,
                        "Picture file for the avatar, at most 65535 bytes (default: built in)");
    command->add_option("--duration", o->duration,
                        "Disconnect and end after this many seconds (0: run until Ctrl-C)")
        ->capture_default_str()
        ->check(numberIn(0.001, kMaxSeconds, true, "seconds"));

    const std::string staying = "Staying online";
    command->add_option("--reconnect-cap", o->reconnectCap,
                        "Longest wait between attempts, in seconds (waits are random, up to "
                        "1 s after the first failure, doubling to this cap)")
        ->capture_default_str()
        ->check(numberIn(0.001, kMaxSeconds, false, "seconds"))
        ->group(staying);
    command->add_option("--max-attempts", o->maxAttempts,
                        "Give up (exit 1) after this many failed attempts in a row (0: never)")
        ->capture_default_str()
        ->check(CLI::Range(0, 1000000))
        ->group(staying);
    command->add_option("--login-timeout", o->loginTimeout,
                        "Seconds the passy fetch and the login may each take before the attempt "
                        "counts as failed")
        ->capture_default_str()
        ->check(numberIn(0.001, kMaxSeconds, false, "seconds"))
        ->group(staying);
    command->add_option("--silence-timeout", o->silenceTimeout,
                        "When nothing has come from the server for this many seconds, ask it "
                        "something it always answers (a search for the bot's own name); reconnect "
                        "when that too goes unanswered as long (0: never)")
        ->capture_default_str()
        ->check(numberIn(0.001, kMaxSeconds, true, "seconds"))
        ->group(staying);
    command->add_option("--rate", o->rate, "Commands a second the bot sends at most")
        ->capture_default_str()
        ->check(numberIn(0.001, 1e6, false, "commands a second"))
        ->group(staying);
    command->add_option("--burst", o->burst, "Commands the bot may send at once after a quiet spell")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000))
        ->group(staying);
    // Has no check of its own: an address that cannot be served shows up when the RunSession is
    // built, and ends the program there as a bad argument.
    command->add_option("--metrics", o->metricsAddress,
                        "Serve the bot's metrics on HOST:PORT: /metrics in Prometheus' text "
                        "format, /healthz (200 while logged in)")
        ->type_name("HOST:PORT");
    addLogFormatFlag(*command, o->logFormat);
    command->add_option("--record", o->recordTo,
                        "Record the session in this file: every frame both ways and the web "
                        "exchanges, as JSON lines, secrets replaced")
        ->type_name("FILE");
    addSettingsFlags(*command, o->settings);
    // `problem` keeps the first complaint and each later check is skipped once it is set. The
    // order counts: the secrets are resolved before the credentials are judged, and the host is
    // filled in before the proxy and login checks read it.
    return {command, [o] {
        // Held back until all checks have passed, so that a refused command line prints its one
        // complaint and no warnings beside it.
        std::ostringstream warning;
        auto problem = o->secrets->resolve(warning);
        if (!problem) {
            o->login.passy = o->secrets->value(Secret::passy);
            o->login.password = o->secrets->value(Secret::password);
            o->proxyPassword = o->secrets->value(Secret::proxyPassword);
            problem = credentialsProblem(o->login, *o->secrets);
        }
        if (!problem) {
            // Dereferenced without a test: this relies on checkServerAddress having refused, at
            // parsing, whatever parseServerAddress cannot read.
            const ServerAddress server = *parseServerAddress(o->server);
            o->login.host = server.host;
            o->login.port = server.port;
            problem = proxyArgumentsProblem(o->settings, *o->secrets,
                                            {{"--server", o->login.host},
                                             {"--registration-host", o->settings.registrationHost}});
        }
        if (!problem) problem = roomProblem(o->room);
        if (!problem) problem = loginProblem(o->login, o->settings);
        if (problem) {
            std::cerr << "run: " << *problem << "\n";
            return kExitBadArguments;
        }
        std::cerr << warning.str() << std::flush;
        // Lets the try block cover construction alone. An Error thrown later, out of run(), is not
        // mistaken for a bad argument. emplace builds the session in place, as its lambdas
        // require.
        std::optional<RunSession> session;
        try {
            session.emplace(*o);
        } catch (const Error& e) {  // the recording cannot be written, the metrics address not served
            std::cerr << "run: " << e.what() << "\n";
            return kExitBadArguments;
        }
        return session->run();
    }};
}

}  // namespace parleybot::cli
