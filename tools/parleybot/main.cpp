// parleybot: the host program. `host` speaks the JSON-lines protocol on
// stdio, `run` puts a bot on a chat server, `demo` runs a whole session
// against the embedded reference server, `fleet` puts a crowd of guest bots
// on a server, and `passy`, `signup` and `change-password` use the web
// account service.
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "version.h"

using namespace parleybot::cli;

int main(int argc, char** argv) {
    CLI::App app{"parleybot: run chat bots on a parley chat server"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);

    std::vector<Subcommand> subcommands;
    for (auto add : {addHostCommand, addRunCommand, addDemoCommand, addFleetCommand, addPassyCommand,
                     addSignupCommand, addChangePasswordCommand})
        subcommands.push_back(add(app));

    // CLI11 would only say that a subcommand is required.
    std::string names;
    bool known = false;
    for (const auto* command : app.get_subcommands({})) {
        names += (names.empty() ? "" : ", ") + command->get_name();
        known = known || (argc > 1 && command->check_name(argv[1]));
    }
    if (argc > 1 && argv[1][0] != '-' && !known) {
        std::cerr << "parleybot: '" << argv[1] << "' is not a command; the commands are " << names
                  << " (parleybot --help tells more)\n";
        return kExitBadArguments;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitBadArguments;
    }
    for (const auto& [command, run] : subcommands)
        if (command->parsed()) return run();
    return kExitBadArguments;
}
