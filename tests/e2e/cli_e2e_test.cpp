// The parleybot program from the outside: `host` driven over a pipe with
// JSON lines (property reads, codec calls, bad requests, a login against a
// reference server in this process, a dropped session), `run` with its exit
// codes and its masking of secrets, and `demo` with its transcript.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace parleybot::e2e {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

#ifdef PARLEYBOT_CLI_PATH
constexpr const char* kCli = PARLEYBOT_CLI_PATH;
#else
constexpr const char* kCli = nullptr;
#endif

// A child process with a pipe to its stdin and one from its stdout.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~Child() {
        closeStdin();
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fromChild_ >= 0) ::close(fromChild_);
    }

    void send(const std::string& line) {
        const std::string l = line + "\n";
        ASSERT_EQ(::write(toChild_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    }
    void closeStdin() {
        if (toChild_ >= 0) ::close(toChild_);
        toChild_ = -1;
    }

    // The next line of output, or nullopt at the end of output or the deadline.
    std::optional<std::string> line(std::chrono::milliseconds wait = 5s) {
        const auto deadline = Clock::now() + wait;
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || eof_) return std::nullopt;
            pollfd p{fromChild_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
            if (n <= 0) eof_ = true;
            else buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Everything it prints until it closes its output.
    std::string rest(std::chrono::milliseconds wait) {
        std::string all;
        while (auto l = line(wait)) all += *l + "\n";
        return all + buffer_;
    }
    // The exit code, or nullopt when it is still running at the deadline.
    std::optional<int> exitCode(std::chrono::milliseconds wait = 10s) {
        const auto deadline = Clock::now() + wait;
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10'000);
        }
        return std::nullopt;
    }
    void interrupt() { ::kill(pid_, SIGINT); }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffer_;
    bool eof_ = false;
    bool exited_ = false;
};

std::vector<std::string> cli(std::vector<std::string> args) {
    args.insert(args.begin(), kCli);
    return args;
}

// --- host ------------------------------------------------------------------------

class HostProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
        child_.emplace(cli({"host", "--registration-host", "localhost"}));
        const auto ready = child_->line();
        ASSERT_TRUE(ready);
        EXPECT_EQ(json::parse(*ready), (json{{"event", "ready"}, {"version", "1.0.0"}}));
    }

    // Sends a request and returns its reply, skipping the events before it.
    json ask(const json& request, std::vector<json>* events = nullptr) {
        child_->send(request.dump());
        while (auto l = child_->line()) {
            json j = json::parse(*l);
            if (j.contains("id")) return j;
            if (events) events->push_back(j);
        }
        ADD_FAILURE() << "no reply to " << request.dump();
        return json();
    }
    json askRaw(const std::string& line) {
        child_->send(line);
        const auto l = child_->line();
        return l ? json::parse(*l) : json();
    }
    // Reads lines until one satisfies `match`; the lines before go to `seen`.
    std::optional<json> until(const std::function<bool(const json&)>& match,
                              std::vector<json>* seen = nullptr) {
        while (auto l = child_->line()) {
            json j = json::parse(*l);
            if (match(j)) return j;
            if (seen) seen->push_back(j);
        }
        return std::nullopt;
    }

    std::optional<Child> child_;
};

TEST_F(HostProtocol, PropertiesReadAsPublished) {
    EXPECT_EQ(ask({{"id", 1}, {"get", "sidMine"}}), (json{{"id", 1}, {"result", "0 0 0 0"}}));
    EXPECT_EQ(ask({{"id", 2}, {"get", "Connected"}})["result"], false);
    EXPECT_EQ(ask({{"id", 3}, {"get", "botRoomCount"}})["result"], 0);
    EXPECT_EQ(ask({{"id", "s"}, {"get", "status"}}), (json{{"id", "s"}, {"result", ""}}));
}

TEST_F(HostProtocol, CodecCallsCarryBytesAsLatin1Characters) {
    struct Case {
        json request;
        json result;
    };
    const std::vector<Case> cases = {
        {{{"call", "AsctoHex"}, {"args", {"A\u00e9\u00ff"}}}, " 65 233 255"},
        {{{"call", "Vpdata"}, {"args", {" 1 200 255"}}}, std::string("\0\1\u00c8\u00ff", 6)},
        {{{"call", "base10"}, {"args", {std::string("\1\0", 2)}}}, 256},
        {{{"call", "hextobyte"}, {"args", {"41FF"}}}, "A\u00ff"},
        {{{"call", "sidSet"}, {"args", {"\u0001\u0002\u0003\u00fe"}}},
         {{"SidNo1", 1}, {"SidNo2", 2}, {"SidNo3", 3}, {"SidNo4", 254}}},
        {{{"call", "sidText"}, {"args", {{{"SidNo1", 1}, {"SidNo2", 2}, {"SidNo3", 3}, {"SidNo4", 4}}}}},
         "1 2 3 4"},
        {{{"call", "grpReturnParam"}, {"args", {"", 3}}}, nullptr},  // the empty variant
        // The -1 rule: only -1 (or true) is true.
        {{{"call", "vpString"}, {"args", {1, "", -1}}}, ""},
        {{{"call", "vpString"}, {"args", {1, "", true}}}, ""},
        {{{"call", "vpString"}, {"args", {1, "", 1}}}, std::string(1, '\0')},
        {{{"call", "vpString"}, {"args", {1, ""}}}, std::string(1, '\0')},
    };
    int id = 0;
    for (const auto& c : cases) {
        json request = c.request;
        request["id"] = ++id;
        EXPECT_EQ(ask(request), (json{{"id", id}, {"result", c.result}})) << request.dump();
    }
}

TEST_F(HostProtocol, EveryByteValueSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string latin1;  // the same bytes as U+0000..U+00FF in UTF-8
    for (unsigned char b : all) {
        if (b < 0x80) latin1.push_back(static_cast<char>(b));
        else latin1 += {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
    }
    const json notation = ask({{"id", 1}, {"call", "AsctoHex"}, {"args", {latin1}}})["result"];
    ASSERT_TRUE(notation.is_string());
    // Read on its own, a writer's output loses its leading space first.
    const std::string spaced = notation;
    EXPECT_EQ(ask({{"id", 2}, {"call", "Vpdata"}, {"args", {spaced.substr(1)}}})["result"], latin1);
}

TEST_F(HostProtocol, InOutArgumentsComeBackInOut) {
    // BuildUser then Getuser: the record crosses as JSON both ways, and
    // Getuser's usrList comes back holding what follows the entity.
    const json user = {{"type", std::string("\1\0", 2)},
                       {"sID", {{"SidNo1", 1}, {"SidNo2", 0}, {"SidNo3", 0}, {"SidNo4", 9}}},
                       {"XY", std::string("\2\0\1\0\2\0", 6)},
                       {"name", "Zo\u00eb"},
                       {"avnum", std::string("\0\3", 2)},
                       {"param", std::string("\0\0", 2)},
                       {"idNick", "zo"},
                       {"idIP", "127 0 0 1"},
                       {"endCode", std::string("\0\0\1", 3)}};
    const json built = ask({{"id", 1}, {"call", "BuildUser"}, {"args", {user}}});
    ASSERT_TRUE(built["result"].is_string()) << built.dump();
    const std::string encoded = built["result"];
    const json decoded = ask({{"id", 2}, {"call", "Getuser"}, {"args", {encoded + "rest"}}});
    ASSERT_TRUE(decoded.contains("result")) << decoded.dump();
    EXPECT_EQ(decoded["result"]["name"], "Zo\u00eb");
    EXPECT_EQ(decoded["result"]["sID"], user["sID"]);
    EXPECT_EQ(decoded["result"]["Fullstring"], encoded);
    EXPECT_EQ(decoded["out"], (json{{"usrList", "rest"}}));

    // grpEject with no sidFrom: the variable holds sidGroup's text afterwards.
    EXPECT_EQ(ask({{"id", 3}, {"call", "grpEject"}, {"args", {"1 2 3 4"}}}),
              (json{{"id", 3}, {"result", nullptr}, {"out", {{"sidFrom", "0 0 0 0"}}}}));
}

TEST_F(HostProtocol, BadRequestsGetAnErrorReplyAndTheProgramGoesOn) {
    struct Case {
        std::string line;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"not json", "bad-request"},
        {"[1,2]", "bad-request"},
        {R"({"id":1})", "bad-request"},
        {R"({"id":1,"call":"noSuchMethod"})", "bad-request"},
        {R"({"id":1,"call":"AsctoHex","get":"status"})", "bad-request"},
        {R"({"id":1,"get":"actTalk"})", "bad-request"},
        {R"({"id":1,"call":"AsctoHex","args":[5]})", "bad-request"},
        {R"({"id":1,"call":"AsctoHex","args":"x"})", "bad-request"},
        {R"({"id":1,"call":"AsctoHex"})", "bad-request"},
        {R"({"id":1,"call":"AsctoHex","args":["a","b"]})", "bad-request"},
        {R"({"id":1,"call":"Base256","args":[1.5]})", "bad-request"},
        {R"({"id":1,"call":"vpString","args":[1,"x","yes"]})", "bad-request"},
        {R"({"id":1,"call":"sidText","args":[{"SidNo1":1}]})", "bad-request"},
        {R"({"id":1,"call":"AsctoHex","args":["\u0100"]})", "invalid-argument"},
        {R"({"id":1,"call":"AsctoHex","args":["ok \u20ac"]})", "invalid-argument"},
        {R"({"id":1,"call":"Vpdata","args":["256"]})", "invalid-argument"},
        {R"({"id":1,"call":"vpString","args":[32768,"x"]})", "overflow"},
        {R"({"id":1,"call":"Base256","args":[2147483648]})", "overflow"},
        {R"({"id":1,"call":"Vpdata","args":["99999999999999999999"]})", "overflow"},
    };
    for (const auto& c : cases) {
        const json reply = askRaw(c.line);
        ASSERT_TRUE(reply.contains("error")) << c.line << " -> " << reply.dump();
        EXPECT_EQ(reply["error"]["type"], c.type) << c.line << " -> " << reply.dump();
        EXPECT_TRUE(reply["error"]["message"].is_string());
        // Still answering, and with the request's id where it had one.
        EXPECT_EQ(ask({{"id", 99}, {"get", "sidMine"}})["result"], "0 0 0 0") << c.line;
    }
    EXPECT_EQ(askRaw(R"({"id":"k","call":"nope"})")["id"], "k");
}

TEST_F(HostProtocol, LogsInPrintsEventsAndNoticesADroppedSession) {
    auto server = startServer();
    std::vector<json> events;
    const json reply = ask({{"id", 1},
                            {"call", "Connect"},
                            {"args", {"127.0.0.1", server->chatPort(), kAlice.name, kAlice.password,
                                      passyOf(kAlice)}}},
                           &events);
    EXPECT_EQ(reply, (json{{"id", 1}, {"result", nullptr}}));

    const auto connected = until([](const json& j) { return j.value("event", "") == "Connected"; },
                                 &events);
    ASSERT_TRUE(connected);
    EXPECT_EQ((*connected)["dispid"], 1);
    // The protocol is an API: it passes every value as it is.
    EXPECT_EQ((*connected)["args"][0], kAlice.name);
    EXPECT_EQ((*connected)["args"][1], kAlice.password);
    EXPECT_EQ((*connected)["args"][2], passyOf(kAlice));
    const std::string sid = (*connected)["args"][3];
    EXPECT_NE(sid, "0 0 0 0");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (json{{"event", "Changestatus"}, {"dispid", 4}, {"args", json::array()}}));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const json& e) {
        return e.value("event", "") == "cmdIn" && e["dispid"] == 24;
    }));

    EXPECT_EQ(ask({{"id", 2}, {"get", "Connected"}})["result"], true);
    EXPECT_EQ(ask({{"id", 3}, {"get", "sidMine"}})["result"], sid);
    EXPECT_EQ(ask({{"id", 4}, {"get", "status"}})["result"], "Connected to server");

    ASSERT_TRUE(server->dropSession(kAlice.name));
    const auto notice = until([](const json& j) { return j.value("event", "") == "notice"; });
    ASSERT_TRUE(notice);
    EXPECT_EQ((*notice)["kind"], "socket-closed");
    EXPECT_EQ(ask({{"id", 5}, {"get", "Connected"}})["result"], false);
    EXPECT_EQ(ask({{"id", 6}, {"get", "status"}})["result"], "Socket Closed");
}

TEST_F(HostProtocol, EveryPublishedMemberIsCallableByName) {
    // The 49 methods and 9 property reads, in the order of the interface.
    const std::vector<std::string> methods = {
        "accountRetrievePassy", "accountSignup", "accountchangePassword", "Getquery",
        "grpReturnParam", "infoRequestAV", "palSubmitUserList", "vpString", "grpConference",
        "grpConferenceRequest", "grpEject", "grpSpawn", "idSetParam", "actBubble", "Getuser",
        "BuildUser", "actEnterRoom", "actCloak", "actGhost", "actExitRoom", "actTalk", "AsctoHex",
        "base10", "Base256", "Base256Char", "Base256256", "Disconnect", "grpGame", "grpJoin",
        "grpTour", "grpPosition", "idLoadAV", "idRequestAV", "idSearchforuser",
        "idReplyToMoreinfo", "idSetID", "rmRequestSIDinfo", "rmgotoURL", "rmsetName", "sidText",
        "sidSet", "trgAlert", "trgHook", "trgRequestmoreinfo", "trgIM", "Vpdata", "hextobyte",
        "Sendcommand", "Connect"};
    const std::vector<std::string> properties = {"status",    "Connected",     "sidMine",
                                                 "RoomSidout", "botRoomCount", "RoomSidin",
                                                 "sidConference", "RoomSidcorridor", "sidGroup"};
    ASSERT_EQ(methods.size(), 49u);
    int id = 0;
    for (const auto& name : methods) {
        // Without arguments: a result, or the complaint of a missing argument.
        const json reply = ask({{"id", ++id}, {"call", name}});
        const std::string message = reply.contains("error") ? reply["error"].value("message", "") : "";
        EXPECT_EQ(message.find("unknown"), std::string::npos) << name << ": " << reply.dump();
        EXPECT_TRUE(reply.contains("result") || message.find("missing argument 1") == 0)
            << name << ": " << reply.dump();
    }
    for (const auto& name : properties) {
        const json reply = ask({{"id", ++id}, {"get", name}});
        EXPECT_TRUE(reply.contains("result")) << name << ": " << reply.dump();
    }
}

TEST_F(HostProtocol, ClosingStdinEndsTheProgramCleanly) {
    child_->closeStdin();
    EXPECT_EQ(child_->exitCode(), 0);
}

// --- run ---------------------------------------------------------------------------

TEST(RunCommand, BadArgumentsExitWithTwo) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    const std::vector<std::vector<std::string>> cases = {
        {"run", "--user", "x", "--guest"},                                   // no --server
        {"run", "--server", "localhost", "--user", "x", "--guest"},         // no port
        {"run", "--server", "localhost:0", "--user", "x", "--guest"},       // port 0
        {"run", "--server", "localhost:70000", "--user", "x", "--guest"},   // port too big
        {"run", "--server", "localhost:7000", "--user", "x"},               // no credentials
        {"run", "--server", "localhost:7000", "--user", "x", "--guest", "--passy", "p"},
        {"run", "--server", "localhost:7000", "--user", "x", "--guest", "--web-port", "0"},
        {"no-such-command"},
    };
    for (const auto& args : cases) {
        Child child(cli(args));
        child.rest(5s);
        EXPECT_EQ(child.exitCode(), 2) << args.at(0) << " " << (args.size() > 2 ? args[2] : "");
    }
}

TEST(RunCommand, AWrongPassyExitsWithThreeAndNoSecretIsShown) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer();
    const std::string wrong = "0123456789ABCDEF";
    Child child(cli({"run", "--server", "127.0.0.1:" + std::to_string(server->chatPort()), "--user",
                     kAlice.name, "--passy", wrong}));
    const std::string transcript = child.rest(10s);
    EXPECT_EQ(child.exitCode(), 3) << transcript;
    EXPECT_NE(transcript.find("Login Failed.. Encrypted Password incorrect"), std::string::npos)
        << transcript;
    EXPECT_EQ(transcript.find(wrong), std::string::npos) << transcript;
}

TEST(RunCommand, ReconnectsAfterADropAndEndsCleanlyOnCtrlC) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer(true);
    Child child(cli({"run", "--server", "127.0.0.1:" + std::to_string(server->chatPort()), "--user",
                     kBob.name, "--password", kBob.password, "--registration-host", "localhost",
                     "--web-port", std::to_string(server->webPort()), "--room",
                     "http://rooms.parleychat.example/e2e.html"}));
    std::string transcript;
    auto readUntil = [&](const std::string& text) {
        while (auto l = child.line(8s)) {
            transcript += *l + "\n";
            if (l->find(text) != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_TRUE(readUntil("logged in as Bob")) << transcript;
    ASSERT_TRUE(readUntil("Mara is here")) << transcript;
    ASSERT_TRUE(server->dropSession(kBob.name));
    ASSERT_TRUE(readUntil("reconnecting in 1 s")) << transcript;
    ASSERT_TRUE(readUntil("logged in as Bob")) << transcript;
    child.interrupt();
    EXPECT_EQ(child.exitCode(), 0);
    transcript += child.rest(2s);
    EXPECT_NE(transcript.find("disconnecting"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find(kBob.password), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find(passyOf(kBob)), std::string::npos) << transcript;
}

// --- demo --------------------------------------------------------------------------

TEST(DemoCommand, RunsAWholeSessionAndExitsZero) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    const auto started = Clock::now();
    Child child(cli({"demo"}));
    const std::string transcript = child.rest(20s);
    EXPECT_EQ(child.exitCode(), 0) << transcript;
    EXPECT_LT(Clock::now() - started, 15s);
    for (const char* expected : {
             "logged in as demo (password ***, passy ***)",
             "Mara is here",
             "Tobin is here",
             "Mara: Hello, demo!",
             "Tobin: quietbadgerfoundsevenbluepebblesnow",
             "demo: I'm a parleybot v1.0 bot, available from",
             "demo complete",
         })
        EXPECT_NE(transcript.find(expected), std::string::npos) << expected << "\n" << transcript;
    EXPECT_EQ(transcript.find("demo-password"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace parleybot::e2e
