// `parleybot passy`, `signup` and `change-password`: one exchange with the
// account web servers, its status texts as a transcript, the outcome as the
// exit code. The passwords come from their flags, files or environment
// variables (secret_options.h); secrets are shown as ***; `passy --save FILE`
// writes the passy to a file only its owner can read, for `run --passy-file`.
//
// An exchange is over when its deciding event arrives (AccountPassword,
// accountSignedUp) or when the socket has stayed closed for a quiet spell
// (the web server has answered and the control has closed the connection);
// a deadline bounds it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "commands.h"
#include "login_outcome.h"
#include "runtime.h"
#include "secret_options.h"
#include "settings_flags.h"
#include "transcript.h"

namespace parleybot::cli {

namespace {

using namespace std::chrono_literals;
constexpr auto kPoll = 50ms;
constexpr auto kQuiet = 400ms;

struct AccountOptions {
    std::string user, password, newPassword, saveTo;  // the secrets from `secrets` once parsed
    double timeout = 15;
    Settings settings;
    std::unique_ptr<SecretOptions> secrets;
};

enum class Operation { passy, signup, changePassword };

class Exchange {
public:
    Exchange(const AccountOptions& o, Operation op)
        : options_(o),
          op_(op),
          transcript_(std::cout, [this] { return runtime_.bot().status(); }),
          runtime_(io_, o.settings, &transcript_, o.secrets->value(Secret::proxyPassword)) {
        transcript_.then = [this](const EventRecord& e) { onEvent(e); };
        runtime_.onShowMessage = [this](std::string_view t) { transcript_.say(printable(t)); };
        runtime_.onDiagnostic = [this](std::string_view t) {
            transcript_.say("diagnostic: " + printable(t));
        };
    }

    int run() {
        try {
            start();
        } catch (const std::exception& e) {
            transcript_.say(std::string("cannot start: ") + e.what());
            return kExitFailure;
        }
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(options_.timeout));
        poll();
        io_.run();
        return exitCode_;
    }

private:
    void start() {
        auto& bot = runtime_.bot();
        switch (op_) {
        case Operation::passy: bot.accountRetrievePassy(options_.user, options_.password); break;
        case Operation::signup: bot.accountSignup(options_.user, options_.password); break;
        case Operation::changePassword:
            bot.accountchangePassword(options_.user, options_.password, options_.newPassword);
            break;
        }
    }

    void onEvent(const EventRecord& e) {
        lastEvent_ = std::chrono::steady_clock::now();
        if (e.id == DispatchId::AccountPassword && op_ == Operation::passy) {
            const auto& passy = std::get<std::string>(e.args.at(1));
            if (passy.empty()) return finish(kExitLoginFailed, "wrong password");
            finish(save(passy) ? kExitOk : kExitFailure, "done");
        } else if (e.id == DispatchId::accountSignedUp) {
            finish(kExitOk, "done");
        } else if (e.id == DispatchId::Changestatus && loginRefused(runtime_.bot().status())) {
            finish(kExitLoginFailed, "wrong password");
        }
    }

    // Called while the socket is closed and quiet: the exchange is over.
    void settled() {
        const std::string status = runtime_.bot().status();
        if (op_ == Operation::changePassword && status == "Changing Password")
            return finish(kExitOk, "password change sent; the members server has answered");
        finish(kExitFailure, "ended with status: " + printable(status));
    }

    void poll() {
        timer_.expires_after(kPoll);
        timer_.async_wait([this](const asio::error_code& ec) {
            if (ec || done_) return;
            const auto now = std::chrono::steady_clock::now();
            if (now > deadline_) return finish(kExitFailure, "no answer in time");
            const bool closed = runtime_.socket().State() == Socket::kClosed;
            if (closed && now - lastEvent_ > kQuiet) return settled();
            poll();
        });
    }

    bool save(const std::string& passy) {
        if (options_.saveTo.empty()) return true;
        const int fd = ::open(options_.saveTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool ok = fd >= 0 && ::write(fd, passy.data(), passy.size()) ==
                                       static_cast<ssize_t>(passy.size());
        if (fd >= 0) ::close(fd);
        transcript_.say(ok ? "passy saved to " + options_.saveTo
                           : "cannot write " + options_.saveTo);
        return ok;
    }

    void finish(int code, const std::string& why) {
        if (done_) return;
        done_ = true;
        exitCode_ = code;
        transcript_.say(why);
        timer_.cancel();
        runtime_.socket().Close();
        io_.stop();
    }

    const AccountOptions& options_;
    Operation op_;
    asio::io_context io_;
    TranscriptEvents transcript_;
    BotRuntime runtime_;
    asio::steady_timer timer_{io_};
    std::chrono::steady_clock::time_point deadline_{};
    std::chrono::steady_clock::time_point lastEvent_ = std::chrono::steady_clock::now();
    bool done_ = false;
    int exitCode_ = kExitFailure;
};

// Every secret a command takes is required, but for the proxy password.
std::shared_ptr<AccountOptions> addCommon(CLI::App* command,
                                          std::initializer_list<Secret> secrets) {
    auto o = std::make_shared<AccountOptions>();
    command->add_option("--user", o->user, "Account name")->required();
    std::vector<Secret> taken(secrets);
    taken.push_back(Secret::proxyPassword);
    o->secrets = std::make_unique<SecretOptions>(*command, "Secrets", taken);
    command->add_option("--timeout", o->timeout, "Give up after this many seconds")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    addSettingsFlags(*command, o->settings);
    return o;
}

// Takes the secrets from their forms; a complaint when one is missing, given
// twice or unreadable.
std::optional<std::string> takeSecrets(AccountOptions& o, std::ostream& warnings) {
    if (auto problem = o.secrets->resolve(warnings)) return problem;
    for (Secret s : {Secret::password, Secret::newPassword})
        if (o.secrets->takes(s) && !o.secrets->has(s)) return "give " + SecretOptions::formsOf(s);
    o.password = o.secrets->value(Secret::password);
    o.newPassword = o.secrets->value(Secret::newPassword);
    return proxyArgumentsProblem(o.settings, o.secrets->has(Secret::proxyPassword));
}

Subcommand subcommand(CLI::App* command, std::shared_ptr<AccountOptions> o, Operation op) {
    return {command, [o, op, name = command->get_name()] {
        std::ostringstream warning;
        if (const auto problem = takeSecrets(*o, warning)) {
            std::cerr << name << ": " << *problem << "\n";
            return kExitBadArguments;
        }
        std::cerr << warning.str() << std::flush;
        Exchange exchange(*o, op);
        return exchange.run();
    }};
}

}  // namespace

Subcommand addPassyCommand(CLI::App& app) {
    auto* command = app.add_subcommand(
        "passy", "Fetch an account's passy (encrypted password) from the registration web server");
    auto o = addCommon(command, {Secret::password});
    command->add_option("--save", o->saveTo,
                        "Also write the passy to this file (mode 0600) for run --passy-file; "
                        "it is never printed");
    return subcommand(command, o, Operation::passy);
}

Subcommand addSignupCommand(CLI::App& app) {
    auto* command = app.add_subcommand("signup", "Sign up a new account on the registration web server");
    return subcommand(command, addCommon(command, {Secret::password}), Operation::signup);
}

Subcommand addChangePasswordCommand(CLI::App& app) {
    auto* command = app.add_subcommand("change-password", "Change an account's password");
    auto o = addCommon(command, {Secret::password, Secret::newPassword});
    return subcommand(command, o, Operation::changePassword);
}

}  // namespace parleybot::cli
