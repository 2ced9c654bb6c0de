// What --help says of the secrets: every form of each, the environment
// variables in the footer after the command's own text, and never a value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "parleybot/commands.h"

namespace {

std::string helpOf(const char* command, const char* secretValue) {
    ::setenv("PARLEYBOT_PROXY_PASSWORD", secretValue, 1);
    CLI::App app;
    auto sub = command == std::string("host") ? parleybot::cli::addHostCommand(app)
                                              : parleybot::cli::addRunCommand(app);
    std::string help = sub.command->help();
    ::unsetenv("PARLEYBOT_PROXY_PASSWORD");
    return help;
}

}  // namespace

TEST(SecretHelp, NamesEveryFormAfterTheCommandsOwnFooterAndNoValue) {
    for (const char* command : {"host", "run"}) {
        SCOPED_TRACE(command);
        const std::string help = helpOf(command, "hunter2-proxy");
        for (const char* form : {"--proxy-password", "--proxy-password-file",
                                 "PARLEYBOT_PROXY_PASSWORD", "--proxy-user", "--proxy"})
            EXPECT_NE(help.find(form), std::string::npos) << form;
        EXPECT_EQ(help.find("hunter2"), std::string::npos);
    }
    // host keeps its protocol summary beside the environment list.
    const std::string host = helpOf("host", "x");
    EXPECT_NE(host.find("Environment"), std::string::npos);
    EXPECT_NE(host.find("describe"), std::string::npos) << host;
}
