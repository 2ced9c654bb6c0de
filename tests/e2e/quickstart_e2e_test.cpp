// The README's C++ bot (examples/quickstart.cpp) as a program, against the
// reference server on loopback: it logs in, and it exits 1 with the reason
// when the login is refused or nothing listens. The README shows the file
// word for word.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "e2e_support.h"

namespace parleybot::e2e {
namespace {

#ifdef PARLEYBOT_QUICKSTART_PATH
constexpr const char* kQuickstart = PARLEYBOT_QUICKSTART_PATH;
#else
constexpr const char* kQuickstart = nullptr;
#endif

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

TEST(Quickstart, TheReadmeShowsTheExampleWordForWord) {
    const std::string source = fileText(PARLEYBOT_SOURCE_DIR "/examples/quickstart.cpp");
    ASSERT_FALSE(source.empty());
    EXPECT_NE(fileText(PARLEYBOT_SOURCE_DIR "/README.md").find("```cpp\n" + source + "```\n"),
              std::string::npos);
}

TEST(Quickstart, EndsWithItsOutcome) {
    if (!kQuickstart) GTEST_SKIP() << "the examples are not built";
    auto server = startServer();
    const std::string chat = std::to_string(server->chatPort());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<int> exit;  // none: still running, logged in
        std::string says;
    } cases[] = {
        {"nothing listens", {"127.0.0.1", std::to_string(closedPort()), kAlice.name, "P"}, 1,
         "quickstart: Connection refused"},
        {"a wrong passy", {"127.0.0.1", chat, kAlice.name, "0123456789ABCDEF"}, 1,
         "quickstart: the server refused the login"},
        {"the right passy", {"127.0.0.1", chat, kAlice.name, passyOf(kAlice)}, std::nullopt,
         "logged in as Alice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), kQuickstart);
        Child child(args);
        if (c.exit) {
            EXPECT_EQ(child.exitCode(), c.exit);
            const std::string said = child.rest(std::chrono::seconds(2)) + child.errors();
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        } else {
            const auto line = child.line();
            EXPECT_EQ(line.value_or("(nothing)"), c.says);
        }
    }
}

}  // namespace parleybot::e2e
