// `parleybot passy`, `signup` and `change-password`: one exchange with the
// account web servers, its outcome printed and given as the exit code. The
// passwords come from their flags, files or environment variables
// (secret_options.h); secrets are shown as ***; `passy --save FILE` writes the
// passy to a file only its owner can read, for `run --passy-file`.
//
// An exchange is over when the control's outcome notice for its web flow
// arrives (webFlowDone), or at the deadline. The notice carries the passy or
// its absence, the server's HTTP status and its page: the sign-up and the
// password change succeed on a 2xx status only, and print the server's answer.
// A sign-up the server refuses exits 4 (kExitRefused).
//
// The sign-up's name is checked before anything is sent: the account is made
// under the name the form sends (without spaces and control characters), and
// that name must fit the chat login, or the account could never be used.
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "commands.h"
#include "parleybot/account_names.h"
#include "parleybot/runner.h"
#include "login_outcome.h"
#include "runtime.h"
#include "secret_file.h"
#include "secret_options.h"
#include "settings_flags.h"
#include "transcript.h"

namespace parleybot::cli {

namespace {

struct AccountOptions {
    std::string user, password, newPassword, saveTo;  // the secrets from `secrets` once parsed
    double timeout = 15;
    Settings settings;
    std::unique_ptr<SecretOptions> secrets;
};

enum class Operation { passy, signup, changePassword };

// In a password change the control shows this box at each arrival of the
// members server's reply; it says nothing the outcome does not.
constexpr std::string_view kChangePasswordProgressBox = "o";

// What the exchange hears from the control: the end of its flow, and the
// sign-up's confirmation.
class ExchangeEvents : public ParleyBotEvents {
public:
    std::function<void(const WebFlowOutcome&)> onFlowDone;
    bool signedUp = false;

    void accountSignedUp(Text, Text) override { signedUp = true; }
    void webFlowDone(const WebFlowOutcome& o) override {
        if (onFlowDone) onFlowDone(o);
    }
};

class Exchange {
public:
    Exchange(const AccountOptions& o, Operation op)
        : options_(o),
          op_(op),
          transcript_(std::cout, {}),
          runtime_(io_, o.settings, &events_, o.secrets->value(Secret::proxyPassword)) {
        events_.onFlowDone = [this](const WebFlowOutcome& outcome) { onFlowDone(outcome); };
        runtime_.onShowMessage = [this](std::string_view t) {
            if (op_ == Operation::changePassword && t == kChangePasswordProgressBox) return;
            transcript_.say("message: " + printable(t));
        };
        runtime_.onDiagnostic = [this](std::string_view t) {
            transcript_.say("diagnostic: " + printable(t));
        };
        runtime_.onSocketClosed = [this](std::string_view reason) { closeReason_ = reason; };
    }

    int run() {
        try {
            start();
        } catch (const std::exception& e) {
            transcript_.say(std::string("cannot start: ") + e.what());
            return kExitFailure;
        }
        deadline_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(options_.timeout)));
        deadline_.async_wait([this](const asio::error_code& ec) {
            if (!ec) finish(kExitFailure, "no answer in time from " + server());
        });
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

    // The web server of the latest connection, as HOST:PORT.
    std::string server() {
        return printable(runtime_.socket().RemoteHost()) + ":" +
               std::to_string(options_.settings.webPort);
    }

    // The server's status line and page text, for a message.
    static std::string answer(const WebFlowOutcome& o) {
        const std::string text = answerText(o.text);
        return statusLine(o) + (text.empty() ? "" : ": " + printable(text));
    }

    void onFlowDone(const WebFlowOutcome& o) {
        if (!o.received) {
            // The socket tells why it closed just after the control heard of it.
            asio::post(io_, [this] {
                finish(kExitFailure, "no answer from " + server() +
                                         (closeReason_.empty() ? "" : ": " + closeReason_));
            });
            return;
        }
        if (refusedForGood(o)) return finish(kExitLoginFailed, "wrong password");
        switch (op_) {
        case Operation::passy: return passyFetched(o);
        case Operation::signup: return signupAnswered(o);
        case Operation::changePassword: return changeAnswered(o);
        }
    }

    void passyFetched(const WebFlowOutcome& o) {
        if (!o.passy) return finish(kExitFailure, "no passy in the answer: " + answer(o));
        transcript_.say("passy for " + printable(options_.user) + ": ***");
        if (!options_.saveTo.empty()) {
            if (const auto problem = writeSecretFile(options_.saveTo, *o.passy))
                return finish(kExitFailure, "cannot write " + options_.saveTo + ": " + *problem);
            transcript_.say("passy saved to " + options_.saveTo);
        }
        finish(kExitOk, "done");
    }

    void signupAnswered(const WebFlowOutcome& o) {
        if (!accepted(o)) return finish(kExitRefused, "sign-up refused: " + answer(o));
        // A 2xx page that does not say the account was made is no success.
        if (!events_.signedUp)
            return finish(kExitFailure, "sign-up not confirmed (" + printable(runtime_.bot().status()) +
                                            "): " + answer(o));
        finish(kExitOk, "signed up " + printable(accountFormName(options_.user)) + " (password ***)");
    }

    void changeAnswered(const WebFlowOutcome& o) {
        // Without a passy the first step, the login, gave no ticket.
        if (!o.passy) return finish(kExitFailure, "no ticket from the login step: " + answer(o));
        if (!accepted(o)) return finish(kExitFailure, "password change refused: " + answer(o));
        finish(kExitOk, "password changed: " + answer(o));
    }

    void finish(int code, const std::string& why) {
        if (done_) return;
        done_ = true;
        exitCode_ = code;
        transcript_.say(why);
        deadline_.cancel();
        runtime_.socket().Close();
        io_.stop();
    }

    const AccountOptions& options_;
    Operation op_;
    asio::io_context io_;
    TranscriptEvents transcript_;  // for its timestamped lines only
    ExchangeEvents events_;
    BotRuntime runtime_;
    asio::steady_timer deadline_{io_};
    std::string closeReason_;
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
    return proxyArgumentsProblem(o.settings, *o.secrets,
                                 {{"--registration-host", o.settings.registrationHost},
                                  {"--members-host", o.settings.membersHost}});
}

// The name a sign-up makes must be one the chat login can carry.
std::optional<std::string> signupNameProblem(const std::string& user) {
    const std::string sent = accountFormName(user);
    if (sent.empty())
        return "--user: the sign-up form sends the name without spaces and control characters, "
               "and nothing is left of \"" + printable(user) + "\"";
    LoginDetails login;
    login.user = sent;
    if (auto problem = loginProblem(login)) return "--user: " + *problem;
    return std::nullopt;
}

Subcommand subcommand(CLI::App* command, std::shared_ptr<AccountOptions> o, Operation op) {
    return {command, [o, op, name = command->get_name()] {
        std::ostringstream warning;
        auto problem = takeSecrets(*o, warning);
        if (!problem && op == Operation::signup) problem = signupNameProblem(o->user);
        if (problem) {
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
