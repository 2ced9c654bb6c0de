// `parleybot host` with commands, against the reference server: the host
// program registers a command, its uses come out as lines, and the reply to
// a use goes back to the room or by IM, as the use came.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "child_process.h"
#include "e2e_support.h"

namespace parleybot::e2e {
namespace {

using json = nlohmann::json;

#ifdef PARLEYBOT_CLI_PATH
constexpr const char* kCli = PARLEYBOT_CLI_PATH;
#else
// Without a compiled-in path the pointer is null, and SetUp then skips the tests of this fixture.
constexpr const char* kCli = nullptr;
#endif

constexpr const char* kLobby = "http://rooms.test/lobby";

// Alice is played by the host program in a child process and Bob by a bot on the test's own loop,
// so a test can speak as Bob and read what the host prints. Requests leave through send(); answers
// and events come back mixed on one stream of lines, from which next() picks. Lines it passes over
// are gone, so waits must follow the order in which the lines arrive.
class HostCommandsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
        host.emplace(std::vector<std::string>{kCli, "host", "--registration-host", "localhost"});
        ASSERT_TRUE(host->line());  // ready
        // The subscription is answered before the login is sent, so the Connected event cannot
        // come too early to be printed.
        send({{"id", "sub"}, {"subscribe", {"Connected", "roomChange"}}});
        ASSERT_TRUE(next([](const json& j) { return j.value("id", "") == "sub"; }));
        send({{"id", "login"},
              {"call", "Connect"},
              {"args", {"127.0.0.1", server->chatPort(), kAlice.name, "", passyOf(kAlice)}}});
        const std::optional<json> connected = next([](const json& j) { return j.value("event", "") == "Connected"; });
        ASSERT_TRUE(connected);
        // Argument 3 of Connected is the host's own SID, the address Bob's instant messages need.
        hostSid = (*connected)["args"][3].get<std::string>();
        send({{"id", "go"}, {"call", "rmgotoURL"}, {"args", {kLobby, 1, true}}});
        // Both sides have seen their room change before a test body starts; a talk sent earlier
        // could miss the other one.
        ASSERT_TRUE(next([](const json& j) { return j.value("event", "") == "roomChange"; }));
        ASSERT_TRUE(bob.loginAccount(server->chatPort(), kBob));
        bob.bot.rmgotoURL(kLobby, 1, true);
        ASSERT_TRUE(bob.waitFor(DispatchId::roomChange));
    }

    void send(const json& request) { host->send(request.dump()); }
    // The next line of the host that `match` takes; the others are skipped.
    std::optional<json> next(const std::function<bool(const json&)>& match) {
        // A wait ends when line() gives nothing, so an expected line that never comes turns into
        // nullopt.
        while (auto l = host->line()) {
            json j = json::parse(*l);
            if (match(j)) return j;
        }
        return std::nullopt;
    }
    json reply(const std::string& id) {
        // Events carry no id, and reading a missing key of a const json is undefined, hence
        // contains() first. With no answer the result is a null json, whose ["result"] is null
        // too, so a comparison fails instead of throwing.
        return next([&](const json& j) { return j.contains("id") && j["id"] == id; }).value_or(json());
    }
    // The command line the host prints for what Bob says (in the room or by IM).
    std::optional<json> useOf(const std::string& text, bool byIm) {
        if (byIm) bob.bot.trgIM(hostSid, text, "");
        else bob.bot.actTalk(text, "");
        // next() only reads from the child and does not turn the loop, so a talk still unsent here
        // would stay unsent during the wait.
        loop.runFor(std::chrono::milliseconds(100));  // Bob's side of the loop sends it
        return next([](const json& j) { return j.value("event", "") == "command"; });
    }

    // Members are destroyed in reverse order: Bob goes before the loop he was built on, and the
    // host before the server it is connected to.
    std::unique_ptr<parley::server::ReferenceServer> server = startServer();
    std::optional<Child> host;
    std::string hostSid;
    Loop loop;
    TestBot bob{loop};
};

TEST_F(HostCommandsE2E, AUseComesOutAndItsReplyGoesToItsChannel) {
    send({{"id", "add"}, {"command", {{"name", "add"}, {"args", {"a:int", "b:int"}}, {"help", "adds"}}}});
    // The usage text is built from the declaration: "a:int" becomes <a:int>, after the name with
    // its "!".
    EXPECT_EQ(reply("add")["result"], (json{{"name", "add"}, {"usage", "usage: !add <a:int> <b:int>"}}));

    const std::optional<json> inRoom = useOf("!add 2 3", false);
    ASSERT_TRUE(inRoom);
    EXPECT_EQ((*inRoom)["name"], "add");
    // The arguments arrive as numbers, converted by their declared type; the strings "2" and "3"
    // would not compare equal.
    EXPECT_EQ((*inRoom)["args"], (json{2, 3}));
    EXPECT_EQ((*inRoom)["channel"], "room");
    EXPECT_EQ((*inRoom)["author"]["name"], kBob.name);
    EXPECT_EQ((*inRoom)["author"]["sid"], bob.bot.sidMine());
    // The reply names only the use, not a channel or a person, so the host has to remember where
    // that use came from.
    send({{"id", "r1"}, {"reply", {{"use", (*inRoom)["use"]}, {"text", "5"}}}});
    EXPECT_EQ(reply("r1")["result"], true);
    EXPECT_TRUE(bob.waitForTalk("5"));

    const std::optional<json> byIm = useOf("!add 4 5", true);
    ASSERT_TRUE(byIm);
    EXPECT_EQ((*byIm)["channel"], "im");
    // Two uses of one command need different numbers, or the second reply could not be told from
    // one to the room.
    EXPECT_NE((*byIm)["use"], (*inRoom)["use"]);
    send({{"id", "r2"}, {"reply", {{"use", (*byIm)["use"]}, {"text", "9"}}}});
    EXPECT_EQ(reply("r2")["result"], true);
    ASSERT_TRUE(bob.waitFor(DispatchId::usrIM));
    EXPECT_EQ(bob.events.text(DispatchId::usrIM, 5), "9");
    EXPECT_EQ(bob.talks().size(), 2u) << "Bob's own talk and the room reply; the IM reply is no talk";
}

TEST_F(HostCommandsE2E, TheRouterAnswersUsageAndHelpItself) {
    send({{"id", "add"}, {"command", {{"name", "add"}, {"args", {"int", "int"}}, {"cooldown", {2, 60, "user"}}}}});
    ASSERT_TRUE(reply("add").contains("result"));
    // One argument where two are declared: the usage text comes back as a talk in the room.
    bob.bot.actTalk("!add 2", "");
    EXPECT_TRUE(bob.waitForTalk("usage: !add <int> <int>"));
    bob.bot.actTalk("!help", "");
    EXPECT_TRUE(bob.waitForTalk("commands: !help !add (!help NAME says more)"));

    send({{"id", "d"}, {"describe", "commands"}});
    const json described = reply("d")["result"];
    // The built-in !help counts as a command and comes first, so "add" is entry 1.
    ASSERT_EQ(described.size(), 2u);
    EXPECT_EQ(described[1]["usage"], "usage: !add <int> <int>");

    const struct {
        json request;
        const char* says;
    } refused[] = {
        {{{"id", "x"}, {"command", {{"name", "add"}}}}, "taken"},
        {{{"id", "x"}, {"command", {{"name", "m"}, {"args", {"money"}}}}}, "unknown type"},
        {{{"id", "x"}, {"command", {{"name", "m"}, {"cooldown", {0, 60, "user"}}}}}, "cooldown"},
        {{{"id", "x"}, {"command", {{"name", "n"}, {"aliases", {"add"}}}}}, "taken"},
        {{{"id", "x"}, {"reply", {{"use", 99}, {"text", "?"}}}}, "no use 99"},
    };
    // The requests can share the id "x" because each answer is read before the next request goes
    // out.
    for (const auto& r : refused) {
        send(r.request);
        const json answer = reply("x");
        EXPECT_EQ(answer["error"]["type"], "bad-request") << r.request.dump();
        EXPECT_NE(answer["error"]["message"].get<std::string>().find(r.says), std::string::npos) << answer.dump();
    }
    send({{"id", "d2"}, {"describe", "commands"}});
    EXPECT_EQ(reply("d2")["result"].size(), 2u) << "a refused command leaves no trace";
}

}  // namespace
}  // namespace parleybot::e2e
