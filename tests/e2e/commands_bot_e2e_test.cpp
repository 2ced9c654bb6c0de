// examples/commands_bot.cpp as a program against the reference server: each
// command answered in the room and by IM, help, usage for a bad argument,
// and the cooldown (2 uses a minute per user) refusing the third use.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "e2e_support.h"

namespace parleybot::e2e {
namespace {

#ifdef PARLEYBOT_COMMANDS_BOT_PATH
constexpr const char* kCommandsBot = PARLEYBOT_COMMANDS_BOT_PATH;
#else
constexpr const char* kCommandsBot = nullptr;
#endif

constexpr const char* kLobby = "http://rooms.test/lobby";

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(CommandsBot, TheReadmeShowsTheExampleWordForWord) {
    const std::string source = fileText(PARLEYBOT_SOURCE_DIR "/examples/commands_bot.cpp");
    ASSERT_FALSE(source.empty());
    EXPECT_NE(fileText(PARLEYBOT_SOURCE_DIR "/README.md").find("```cpp\n" + source + "```\n"), std::string::npos);
}

class CommandsBotE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kCommandsBot) GTEST_SKIP() << "the examples are not built";
        child = std::make_unique<Child>(std::vector<std::string>{
            kCommandsBot, "127.0.0.1", std::to_string(server->chatPort()), kAlice.name, passyOf(kAlice), kLobby});
        const std::optional<std::string> ready = child->line(10s);
        ASSERT_TRUE(ready && ready->rfind(std::string("in ") + kLobby + " as ", 0) == 0)
            << ready.value_or("(nothing)") << child->errors();
        botSid = ready->substr(ready->rfind(" as ") + 4);
        ASSERT_TRUE(bob.loginAccount(server->chatPort(), kBob));
        bob.bot.rmgotoURL(kLobby, 1, true);
        ASSERT_TRUE(bob.waitFor(DispatchId::roomChange));
    }

    // What the bot answers to `text` said in the room (the next talk of the
    // bot), or sent by IM (the next IM); "(nothing)" when no answer comes.
    std::string inRoom(const std::string& text) {
        const std::size_t before = bob.talks().size();
        bob.bot.actTalk(text, "");
        std::string answer = "(nothing)";
        loop.runUntil([&] {
            const auto all = bob.talks();
            for (std::size_t i = before; i < all.size(); ++i) {
                if (all[i].from == botSid) return answer = all[i].text, true;
            }
            return false;
        });
        return answer;
    }
    std::string byIm(const std::string& text) {
        const std::size_t before = bob.events.count(DispatchId::usrIM);
        bob.bot.trgIM(botSid, text, "");
        if (!bob.waitFor(DispatchId::usrIM, before + 1)) return "(nothing)";
        return bob.events.text(DispatchId::usrIM, 5, before);
    }

    std::unique_ptr<parley::server::ReferenceServer> server = startServer();
    std::unique_ptr<Child> child;
    std::string botSid;
    Loop loop;
    TestBot bob{loop};
};

// Each use, in the channel it is sent in, and the answer it gets there.
struct Use {
    bool byIm;
    const char* text;
    const char* answer;
};

TEST_F(CommandsBotE2E, EachCommandAnswersInTheChannelOfItsUse) {
    const Use uses[] = {
        {false, "!double 21", "42"},
        {true, "!double 4", "8"},
        {false, "!wave bob", "*waves at Bob*"},
        {true, "!wave Bob", "*waves at Bob*"},
        {false, "!shout hello  \"there\"", "HELLO  \"THERE\"!"},
        {true, "!shout quiet", "QUIET!"},
    };
    for (const Use& u : uses) EXPECT_EQ(u.byIm ? byIm(u.text) : inRoom(u.text), u.answer) << u.text;
}

TEST_F(CommandsBotE2E, HelpUsageAndTheCooldown) {
    const Use uses[] = {
        {false, "!help", "commands: !help !double !wave !shout (!help NAME says more)"},
        {true, "!help wave", "usage: !wave <who:occupant> - waves at someone in the room"},
        {false, "!double two", "usage: !double <n:int>"},
        {true, "!wave Nobody", "usage: !wave <who:occupant>"},
        {false, "!double 1", "2"},
        {true, "!double 2", "4"},
    };
    for (const Use& u : uses) EXPECT_EQ(u.byIm ? byIm(u.text) : inRoom(u.text), u.answer) << u.text;
    // The third use by the same person within the minute.
    EXPECT_EQ(inRoom("!double 3").rfind("slow down: !double again in ", 0), 0u);
}

}  // namespace
}  // namespace parleybot::e2e
