// The subcommands of `parleybot`. Each registers itself on the app and
// returns the function that runs it once the command line is parsed; that
// function returns the program's exit code.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace parleybot::cli {

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitLoginFailed = 3;
inline constexpr int kExitRefused = 4;  // a web server answered, and said no

using CommandRun = std::function<int()>;

struct Subcommand {
    CLI::App* command;
    CommandRun run;
};

Subcommand addHostCommand(CLI::App& app);
Subcommand addRunCommand(CLI::App& app);
Subcommand addDemoCommand(CLI::App& app);
Subcommand addFleetCommand(CLI::App& app);
Subcommand addPassyCommand(CLI::App& app);
Subcommand addSignupCommand(CLI::App& app);
Subcommand addChangePasswordCommand(CLI::App& app);

}  // namespace parleybot::cli
