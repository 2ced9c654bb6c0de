// Many bots on one loop, as the README sets them up (examples/many_bots.cpp,
// public headers only), against parley-server in another process: all log
// in and enter their rooms, and the deepest stack any event is raised at
// does not grow with the number of bots, because no call of the control
// runs the loop.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "child_process.h"
#include "server_process.h"

namespace parleybot::e2e {
namespace {

struct CrowdRun {
    std::size_t inRooms = 0;
    std::size_t deepest = 0;
};

CrowdRun runCrowd(std::uint16_t port, std::size_t count) {
    Child program({PARLEYBOT_MANY_BOTS_PATH, "127.0.0.1", std::to_string(port),
                   std::to_string(count), "60"});
    const auto line = program.line(std::chrono::seconds(90));
    EXPECT_TRUE(line) << program.errors(std::chrono::seconds(1));
    EXPECT_EQ(program.exitCode(), 0) << (line ? *line : "");
    CrowdRun run;
    if (!line) return run;
    std::cout << "[ crowd    ] " << *line << "\n";
    std::istringstream fields(*line);
    for (std::string name; fields >> name;) {
        std::size_t value = 0;
        if (name == "seconds") {
            double ignored;
            fields >> ignored;
            continue;
        }
        fields >> value;
        if (name == "in_rooms") run.inRooms = value;
        if (name == "deepest_stack_bytes") run.deepest = value;
    }
    return run;
}

TEST(StackDepth, DoesNotGrowWithTheNumberOfBotsOnOneLoop) {
    ServerProcess server({"--port", "0", "--no-web",
                          "--login-connections-per-address", "2000"});
    ASSERT_TRUE(server.waitListening()) << server.errors();
    const CrowdRun few = runCrowd(server.chatPort(), 50);
    const CrowdRun many = runCrowd(server.chatPort(), 500);
    EXPECT_EQ(few.inRooms, 50u);
    EXPECT_EQ(many.inRooms, 500u);
    ASSERT_GT(few.deepest, 0u);
    // The same paths at any count; a few frames' difference is noise, a
    // nested loop would add a handler's stack per bot it runs.
    EXPECT_LE(many.deepest, few.deepest + 1024) << few.deepest << " bytes with 50 bots";
}

}  // namespace
}  // namespace parleybot::e2e
