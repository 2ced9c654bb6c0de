// The parleybot program from the outside: `host` driven over a pipe with
// JSON lines (property reads, codec calls, bad requests, a login against a
// reference server in this process, a dropped session), `run` with its exit
// codes, its secrets taken from flags, files and the environment and never
// shown, the account commands likewise, and `demo` with its transcript.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "e2e_support.h"
#include "temp_file.h"

namespace parleybot::e2e {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

#ifdef PARLEYBOT_CLI_PATH
// The build gives the path of the program under test by this macro. Without it the pointer is
// null, and each test, or the fixture's SetUp, tests for that first and skips itself instead of
// failing.
constexpr const char* kCli = PARLEYBOT_CLI_PATH;
#else
constexpr const char* kCli = nullptr;
#endif

// Puts the program's path in front, where it serves twice: Child passes the first element to
// execve as the file to run and the whole list as argv. kCli must not be null here, since
// inserting it builds a std::string from the pointer, so callers test it before they call this.
std::vector<std::string> cli(std::vector<std::string> args) {
    args.insert(args.begin(), kCli);
    return args;
}

// --- host ------------------------------------------------------------------------

class HostProtocol : public ::testing::Test {
protected:
    // A skip or a fatal failure in SetUp keeps the test body from running, so a body can rely on
    // child_ holding a program that has started and whose ready line has already been read.
    void SetUp() override {
        if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
        child_.emplace(cli({"host", "--registration-host", "localhost"}));
        const auto ready = child_->line();
        ASSERT_TRUE(ready);
        // Compared as parsed JSON, so the order of the keys in the printed line does not matter,
        // but a missing, extra or changed key does.
        EXPECT_EQ(json::parse(*ready), (json{{"event", "ready"}, {"version", "1.0.0"}}));
    }

    // Sends a request and returns its reply, skipping the events before it.
    json ask(const json& request, std::vector<json>* events = nullptr) {
        // The ASSERT inside send leaves only send itself. After a failed write the loop below
        // still runs and ends at the end of output or after the wait.
        child_->send(request.dump());
        // The 5 seconds of Child::line start anew with each line, so they bound the silence
        // between two lines, not the whole wait for the reply.
        while (auto l = child_->line()) {
            json j = json::parse(*l);
            // A reply is told from an event by its "id" key alone, and the id is not compared with
            // the request's. Tests therefore send one request at a time and read its reply before
            // they send the next.
            if (j.contains("id")) return j;
            // Without an `events` list the skipped lines are gone. A test that needs an event
            // printed before the reply must pass the list, since a later until() will not see that
            // event again.
            if (events) events->push_back(j);
        }
        // This failure does not stop the test. The null JSON returned below makes the caller's
        // comparison fail as well, next to the message that names the request.
        ADD_FAILURE() << "no reply to " << request.dump();
        return json();
    }
    // For lines that are not valid JSON or must go out exactly as written. It takes the very next
    // line as the reply, without skipping events, so it suits only requests that print nothing
    // before their answer. With no line in time it returns null, on which contains() is false.
    json askRaw(const std::string& line) {
        child_->send(line);
        const auto l = child_->line();
        return l ? json::parse(*l) : json();
    }
    // Reads lines until one satisfies `match`; the lines before go to `seen`.
    std::optional<json> until(const std::function<bool(const json&)>& match,
                              std::vector<json>* seen = nullptr) {
        // Lines are consumed for good: those before the match go to `seen` or are dropped, replies
        // included. Two waits in a row must therefore follow the order in which the program
        // prints. The default 5 seconds apply to each line, not to the whole search.
        while (auto l = child_->line()) {
            json j = json::parse(*l);
            if (match(j)) return j;
            if (seen) seen->push_back(j);
        }
        return std::nullopt;
    }

    // Optional because a Child starts its program on construction and SetUp must first test kCli.
    // It also lets a test replace the program by another emplace, which destroys the old Child and
    // so kills its process before the new one starts.
    std::optional<Child> child_;
};

TEST_F(HostProtocol, PropertiesReadAsPublished) {
    // The whole reply is compared here, which also shows that a property read adds no "out" or
    // "error" key. The last read below does the same with a text id, which must come back as text.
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
    // Characters U+0000 to U+00FF stand for the bytes 0 to 255. The source strings are UTF-8, so
    // the Vpdata result has length 6 for four characters: 0 and 1 take one byte each, 200 (U+00C8)
    // and 255 (U+00FF) two each. Strings that hold a zero byte need the explicit length, or they
    // would end there. For base10 the first byte is the high one: 1 * 256 + 0 = 256.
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
    // The cases are const, so each request is copied before it gets its id. Comparing the complete
    // reply also rules out an "out" key for these calls.
    for (const auto& c : cases) {
        json request = c.request;
        request["id"] = ++id;
        EXPECT_EQ(ask(request), (json{{"id", id}, {"result", c.result}})) << request.dump();
    }
}

TEST_F(HostProtocol, EveryByteValueSurvivesTheRoundTrip) {
    std::string all;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string latin1;  // the same bytes as U+0000..U+00FF in UTF-8
    // Reading the bytes as unsigned char keeps those from 0x80 up positive, so the comparison and
    // the shift below see 128 to 255. Two UTF-8 bytes are enough for that range: 0xE9 becomes 0xC0
    // | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    for (unsigned char b : all) {
        if (b < 0x80) latin1.push_back(static_cast<char>(b));
        else latin1 += {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
    }
    const json notation = ask({{"id", 1}, {"call", "AsctoHex"}, {"args", {latin1}}})["result"];
    // Turning a JSON value that is not a string into std::string throws, so a refused call has to
    // stop the test here, with a plain failure.
    ASSERT_TRUE(notation.is_string());
    // Read on its own, a writer's output loses its leading space first.
    const std::string spaced = notation;
    // AsctoHex writes a space before every number, as in " 65 233 255", and substr(1) drops the
    // first one. The bytes that come back are compared in their UTF-8 form, the form in which they
    // were sent.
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
    // The text "rest" is appended so that Getuser has to find the end of the record by itself. The
    // checks below want Fullstring to be exactly the encoded record and "rest" to come back as
    // what is left over.
    const json decoded = ask({{"id", 2}, {"call", "Getuser"}, {"args", {encoded + "rest"}}});
    // `decoded` is const, and operator[] on a const JSON object must not be given a key that is
    // absent, so the key is tested before it is read.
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
    // The cases fall into three kinds. Lines, members or arguments of the wrong shape give
    // bad-request, and characters above U+00FF or the text "256" for a byte give invalid-argument.
    // Numbers out of range give overflow: 32768 is one more than a signed 16-bit number holds, and
    // 2147483648 one more than a signed 32-bit number holds.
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
        // Nested beyond the stated limit, anywhere in the line.
        {R"({"id":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"get":"status"})",
         "bad-request"},
        {R"({"id":1,"call":"actTalk","args":)" + std::string(100000, '[') + "}", "bad-request"},
        {R"({"id":1,"call":"status"})", "bad-request"},
    };
    for (const auto& c : cases) {
        // askRaw takes the next line as the answer, so this also checks that a bad request prints
        // nothing ahead of its error reply.
        const json reply = askRaw(c.line);
        // Fatal, because the lines below read into reply["error"], and a const JSON value has to
        // hold that key when it is read.
        ASSERT_TRUE(reply.contains("error")) << c.line << " -> " << reply.dump();
        EXPECT_EQ(reply["error"]["type"], c.type) << c.line << " -> " << reply.dump();
        EXPECT_TRUE(reply["error"]["message"].is_string());
        // Still answering, and with the request's id where it had one.
        EXPECT_EQ(ask({{"id", 99}, {"get", "sidMine"}})["result"], "0 0 0 0") << c.line;
    }
    // A text id comes back unchanged with an error too, not only with a result.
    EXPECT_EQ(askRaw(R"({"id":"k","call":"nope"})")["id"], "k");
}

TEST_F(HostProtocol, LogsInPrintsEventsAndNoticesADroppedSession) {
    auto server = startServer();
    std::vector<json> events;
    // `events` collects the lines printed before the reply, and the until() below appends to the
    // same list. It ends up holding all that came before Connected, in the order of printing,
    // wherever the reply fell among them.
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
    // front() on an empty vector is undefined, so this check has to be fatal and come first.
    ASSERT_FALSE(events.empty());
    // Changestatus must be the very first line after the request. For cmdIn, below, it is enough
    // that it occurs somewhere before Connected.
    EXPECT_EQ(events.front(), (json{{"event", "Changestatus"}, {"dispid", 4}, {"args", json::array()}}));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const json& e) {
        return e.value("event", "") == "cmdIn" && e["dispid"] == 24;
    }));

    // Events may still be arriving while these properties are read. ask() skips them, so they do
    // not disturb the comparisons. The SID read here must equal the one that the Connected event
    // carried.
    EXPECT_EQ(ask({{"id", 2}, {"get", "Connected"}})["result"], true);
    EXPECT_EQ(ask({{"id", 3}, {"get", "sidMine"}})["result"], sid);
    EXPECT_EQ(ask({{"id", 4}, {"get", "status"}})["result"], "Connected to server");

    // Connected comes once the identity is sent; the server counts Alice in
    // when it arrives, and only then can it drop her session.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls the server's own list every 2 ms, for at most 5 seconds, since nothing the program
    // prints tells when the server has counted her in.
    while (server->loggedIn().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(server->dropSession(kAlice.name));
    // No list is passed, so whatever is printed between the drop and the notice is thrown away.
    // The two reads that follow come after the notice and must already show the closed state.
    const auto notice = until([](const json& j) { return j.value("event", "") == "notice"; });
    ASSERT_TRUE(notice);
    EXPECT_EQ((*notice)["kind"], "socket-closed");
    EXPECT_EQ(ask({{"id", 5}, {"get", "Connected"}})["result"], false);
    EXPECT_EQ(ask({{"id", 6}, {"get", "status"}})["result"], "Socket Closed");
}

// A refused login and every web flow end with a notice, so a program waits
// for them instead of matching status texts.
TEST_F(HostProtocol, ARefusedLoginAndEachWebFlowEndWithANotice) {
    auto server = startServer();
    // Replaces the program that SetUp started, which knows neither the members host nor the port
    // of this test's web server. The old process is killed by its destructor. The new one prints
    // its own ready line, and reading it shows that the program has started.
    child_.emplace(cli({"host", "--registration-host", "localhost", "--members-host", "localhost",
                        "--web-port", std::to_string(server->webPort())}));
    ASSERT_TRUE(child_->line());  // ready
    // Skips and drops every line up to the notice of the wanted kind. A notice passed over this
    // way cannot be asked for afterwards, so the calls must follow the order of the flows.
    auto noticeOf = [&](const std::string& kind) {
        return until([&](const json& j) {
            return j.value("event", "") == "notice" && j.value("kind", "") == kind;
        });
    };

    // The reply is not looked at, because how the login ends is told by the notice. ask() is given
    // no list and would drop a notice printed before the reply, so this relies on the notice
    // coming after it.
    ask({{"id", 1},
         {"call", "Connect"},
         {"args", {"127.0.0.1", server->chatPort(), kAlice.name, "", "0123456789ABCDEF"}}});
    const auto login = noticeOf("login");
    ASSERT_TRUE(login);
    EXPECT_EQ((*login)["loggedIn"], false);
    EXPECT_EQ((*login)["sid"], "0 0 0 0");
    EXPECT_EQ(ask({{"id", 2}, {"get", "status"}})["result"],
              "Login Failed.. Encrypted Password incorrect");

    // The HTTP status alone does not tell how a flow ended: a passy request with a wrong password
    // is still answered with 200, and only wrongPassword and the null passy show the refusal. A
    // refused password change (422, for the five characters of "five5") still reports the passy of
    // Bob's old password.
    struct Case {
        json call;
        std::string flow;
        int httpStatus;
        json passy;
        bool wrongPassword;
    } cases[] = {
        {{{"call", "accountRetrievePassy"}, {"args", {kAlice.name, kAlice.password}}},
         "retrieve-passy", 200, passyOf(kAlice), false},
        {{{"call", "accountRetrievePassy"}, {"args", {kAlice.name, "not-her-password"}}},
         "retrieve-passy", 200, nullptr, true},
        {{{"call", "accountSignup"}, {"args", {kAlice.name, "long-enough"}}}, "signup", 409, nullptr,
         false},
        {{{"call", "accountchangePassword"}, {"args", {kBob.name, kBob.password, "five5"}}},
         "change-password", 422, passyOf(kBob), false},
    };
    // Counts on from 11, which keeps these ids apart from 1 and 2, used above.
    int id = 10;
    for (const auto& c : cases) {
        json request = c.call;
        request["id"] = ++id;
        ask(request);
        // Each flow is waited for before the next request goes out, so a notice cannot be taken
        // for that of another case.
        const auto notice = noticeOf("web-flow");
        ASSERT_TRUE(notice) << request.dump();
        EXPECT_EQ((*notice)["flow"], c.flow);
        EXPECT_EQ((*notice)["received"], true);
        EXPECT_EQ((*notice)["httpStatus"], c.httpStatus) << notice->dump();
        EXPECT_EQ((*notice)["passy"], c.passy);
        EXPECT_EQ((*notice)["wrongPassword"], c.wrongPassword);
        EXPECT_TRUE((*notice)["text"].is_string());
    }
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
    // Guards the list itself: a name lost while editing it would otherwise go unnoticed, as the
    // loop tests only what is listed.
    ASSERT_EQ(methods.size(), 49u);
    int id = 0;
    for (const auto& name : methods) {
        // Without arguments: a result, or the complaint of a missing argument.
        const json reply = ask({{"id", ++id}, {"call", name}});
        // A reply without an error gives an empty message, which passes the test for "unknown"
        // below and leaves the decision to the test for a result.
        const std::string message = reply.contains("error") ? reply["error"].value("message", "") : "";
        EXPECT_EQ(message.find("unknown"), std::string::npos) << name << ": " << reply.dump();
        // find() == 0 means that the message begins with these words. A call that needs no
        // argument is really carried out here, without a login, and must give a result. Any other
        // error fails the test.
        EXPECT_TRUE(reply.contains("result") || message.find("missing argument 1") == 0)
            << name << ": " << reply.dump();
    }
    // A property read takes no arguments, so unlike the methods it has no excuse and must give a
    // result.
    for (const auto& name : properties) {
        const json reply = ask({{"id", ++id}, {"get", name}});
        EXPECT_TRUE(reply.contains("result")) << name << ": " << reply.dump();
    }
}

TEST_F(HostProtocol, PrintsOnlyTheSubscribedEvents) {
    auto server = startServer();
    // The reply repeats the list of events now subscribed to. The subscription has to be in place
    // before Connect is sent, since the login's events start with that call.
    EXPECT_EQ(ask({{"id", 1}, {"subscribe", {"Connected"}}}),
              (json{{"id", 1}, {"result", {"Connected"}}}));
    // Gathers the lines before the reply to Connect and then those before Connected. An empty list
    // is fine: the loop below only says that whatever was printed must be a notice.
    std::vector<json> before;
    ask({{"id", 2},
         {"call", "Connect"},
         {"args", {"127.0.0.1", server->chatPort(), kAlice.name, kAlice.password, passyOf(kAlice)}}},
        &before);
    const auto connected =
        until([](const json& j) { return j.value("event", "") == "Connected"; }, &before);
    ASSERT_TRUE(connected);
    // Without the subscription, Changestatus and cmdIn come before it; now
    // only notices do.
    for (const auto& line : before) EXPECT_EQ(line["event"], "notice") << line.dump();

    const json all = ask({{"id", 3}, {"describe", true}})["result"];
    // The 49 methods and 9 properties are the same counts as the lists in
    // EveryPublishedMemberIsCallableByName, so a member added to the interface changes both tests.
    EXPECT_EQ(all["methods"].size(), 49u);
    EXPECT_EQ(all["properties"].size(), 9u);
    EXPECT_EQ(all["events"].size(), 27u);
}

TEST(HostHelp, GivesTheProtocolInBriefAndPointsToTheReadme) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    Child child(cli({"host", "--help"}));
    // Read to the end of output before asking for the exit code. A program with more text than the
    // pipe holds would block in its write, and would not exit while nobody reads.
    const std::string out = child.rest(std::chrono::seconds(10));
    EXPECT_EQ(child.exitCode(), 0);
    for (const char* part : {"\"call\"", "\"get\"", "\"subscribe\"", "\"describe\"", "bad-request",
                             "README.md"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
}

// A line past --max-request-bytes is answered with a bad-request that names
// the limit, skipped without being held, and the next request is answered.
TEST(HostLineLimit, AnOverlongLineIsRefusedAndSkipped) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    // The limit of 1000 bytes is far below the 64 MiB sent, so nearly all of the line arrives
    // after the limit has been passed.
    Child child(cli({"host", "--max-request-bytes", "1000"}));
    ASSERT_TRUE(child.line());
    // 1 << 20 is 1,048,576 bytes, so 64 chunks make 64 MiB. Child::write returns true only when
    // the pipe has taken all the bytes, and a pipe holds far less than this. The program must
    // therefore keep reading the line it refuses.
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(child.write(chunk));  // 64 MiB of one line
    ASSERT_TRUE(child.write("\n"));
    child.send(R"({"id":7,"get":"status"})");
    // The wait is longer than the usual 5 seconds because the program has to read through the rest
    // of the long line, and a slow build may need more time for that.
    const auto refused = child.line(60s);
    ASSERT_TRUE(refused);
    const json r = json::parse(*refused);
    // The refused line is not a JSON request, so there is no id to repeat and the reply carries
    // null.
    EXPECT_EQ(r["id"], nullptr);
    EXPECT_EQ(r["error"]["type"], "bad-request");
    EXPECT_NE(r["error"]["message"].get<std::string>().find("longer than 1000 bytes (--max-request-bytes)"),
              std::string::npos)
        << *refused;
    // The next line must already be the reply to request 7. That shows one refusal for the whole
    // line, not one for every part that was read.
    const auto next = child.line(60s);
    ASSERT_TRUE(next);
    EXPECT_EQ(json::parse(*next)["id"], 7) << *next;
    child.closeStdin();
    EXPECT_EQ(child.exitCode(), 0);
}

// SIGTERM ends host while it is inside a long line, reading or skipping it.
TEST(HostLineLimit, SigtermEndsItInsideALongLine) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    // The 8 MiB sent below are 8,388,608 bytes. Under the first limit the line is still allowed
    // and is being collected when the signal comes. Under the second it passed 1000 bytes long ago
    // and is being skipped.
    for (const char* limit : {"100000000", "1000"}) {
        SCOPED_TRACE(limit);
        Child child(cli({"host", "--max-request-bytes", limit}));
        ASSERT_TRUE(child.line());
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(child.write(chunk));  // no newline yet
        child.signal(SIGTERM);
        // A process that the signal itself had killed would show as 128 + 15 = 143 in
        // Child::exitCode, so 0 means that the program caught SIGTERM and returned by itself.
        EXPECT_EQ(child.exitCode(10s), 0);
    }
}

TEST_F(HostProtocol, ClosingStdinEndsTheProgramCleanly) {
    // The program sees the end of input because Child closes the child's own copy of the pipe's
    // write end before execve. With that copy left open, its read would go on waiting.
    child_->closeStdin();
    EXPECT_EQ(child_->exitCode(), 0);
}

// --- run and the account commands ----------------------------------------------


constexpr const char* kSecretWarning = "command-line secrets are visible to other users";

// The one stderr line of a program given secrets on its command line.
std::string warningLine(const std::string& advice) {
    // Complete with its newline, so that a test can compare it with the whole of stderr. Such a
    // comparison also rules out any second line there.
    return std::string("warning: ") + kSecretWarning + " of this machine (ps, /proc): " + advice +
           "\n";
}

// The text of `out` with every secret of `secrets` that it shows.
std::string shownSecrets(const std::string& out, const std::vector<std::string>& secrets) {
    // Returns the secrets found, not a bool, so that a failed comparison with "" names the one
    // that was shown. For the output "x b2" and the secrets a1 and b2 it gives " b2". An empty
    // secret would be found in any text, so callers must not pass one.
    std::string shown;
    for (const auto& secret : secrets)
        if (out.find(secret) != std::string::npos) shown += " " + secret;
    return shown;
}

TEST(RunCommand, BadArgumentsExitWithTwo) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    const std::string secret = "s3cret-value";
    // One secret value is used for flags, files and environment variables alike, so a single
    // search at the end of the loop covers every form.
    const TempFile secretFile(secret + "\n");
    const TempFile emptyFile("");
    const std::string passyEnv = "PARLEYBOT_PASSY=" + secret;
    // 100,000 bytes, well above the 65,535 that the complaint names as the most a login carries
    // for the avatar.
    const TempFile hugePicture(std::string(100'000, 'p'));
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string complaint;  // on stderr
    };
    const std::string run = "run", server = "--server", at = "localhost:7000", user = "--user";
    // Not const, because the loops below append to it. Limits are tried from just above as well as
    // from far above: 256 bytes against 255 for the proxy password and the registration host,
    // 65,536 against 65,535 for the room. Variables of ours whose names begin with PARLEYBOT_ are
    // removed by Child, so a case sees no secret other than those it lists in `env`.
    std::vector<Case> cases = {
        {{run, "--user", "x", "--guest"}, {}, "--server is required"},
        {{run, server, "localhost", user, "x", "--guest"}, {}, "HOST:PORT"},
        {{run, server, "localhost:0", user, "x", "--guest"}, {}, "HOST:PORT"},
        {{run, server, "localhost:70000", user, "x", "--guest"}, {}, "HOST:PORT"},
        {{run, server, at, user, "x"}, {}, "give the passy"},
        {{run, server, at, user, "x", "--guest", "--passy", secret}, {}, "only one of"},
        {{run, server, at, user, "x", "--guest"}, {passyEnv}, "only one of"},
        {{run, server, at, user, "x", "--password", secret, "--passy-file", secretFile.path}, {},
         "only one of"},
        {{run, server, at, user, "x", "--guest", "--web-port", "0"}, {}, "--web-port"},
        // A secret in two forms at once.
        {{run, server, at, user, "x", "--passy", secret, "--passy-file", secretFile.path}, {},
         "give the passy in one form only, not as --passy and --passy-file"},
        {{run, server, at, user, "x", "--passy-file", secretFile.path}, {passyEnv},
         "not as --passy-file and PARLEYBOT_PASSY"},
        {{run, server, at, user, "x", "--password", secret}, {"PARLEYBOT_PASSWORD=" + secret},
         "not as --password and PARLEYBOT_PASSWORD"},
        {{"passy", user, "x", "--password", secret, "--password-file", secretFile.path}, {},
         "passy: give the password in one form only"},
        {{"change-password", user, "x", "--password", secret, "--new-password", secret},
         {"PARLEYBOT_NEW_PASSWORD=" + secret}, "not as --new-password and PARLEYBOT_NEW_PASSWORD"},
        // Files that cannot be read, and an empty one.
        {{run, server, at, user, "x", "--passy-file", "/nonexistent/passy"}, {},
         "run: cannot read the passy file /nonexistent/passy: No such file or directory"},
        {{run, server, at, user, "x", "--password-file", "/tmp"}, {},
         "cannot read the password file /tmp: Is a directory"},
        {{"change-password", user, "x", "--password-file", secretFile.path, "--new-password-file",
          "/nonexistent/new"},
         {}, "cannot read the new password file /nonexistent/new"},
        {{run, server, at, user, "x", "--passy-file", emptyFile.path}, {},
         "run: the passy from --passy-file " + emptyFile.path + " is empty"},
        {{run, server, at, user, "x", "--password-file", emptyFile.path}, {},
         "run: the password from --password-file " + emptyFile.path + " is empty"},
        // What the SOCKS5 handshake cannot carry, refused before connecting.
        {{run, server, at, user, "x", "--guest", "--proxy", "socks5://127.0.0.1:1", "--proxy-user",
          "u"},
         {}, "run: --proxy-user needs a proxy password of 1 to 255 bytes"},
        {{run, server, at, user, "x", "--guest", "--proxy", "socks5://127.0.0.1:1", "--proxy-user",
          std::string(300, 'u')},
         {"PARLEYBOT_PROXY_PASSWORD=" + secret}, "run: --proxy-user is 300 bytes; a SOCKS5 proxy takes at most 255"},
        {{run, server, at, user, "x", "--guest", "--proxy", "socks5://127.0.0.1:1", "--proxy-user",
          "u"},
         {"PARLEYBOT_PROXY_PASSWORD=" + std::string(256, 'w')},
         "run: the proxy password from PARLEYBOT_PROXY_PASSWORD is 256 bytes; a SOCKS5 proxy takes at most 255"},
        {{run, server, std::string(300, 'h') + ":7000", user, "x", "--guest", "--proxy",
          "socks5://127.0.0.1:1"},
         {}, "run: the host of --server is 300 bytes; a SOCKS5 proxy takes at most 255"},
        {{"passy", user, "x", "--proxy", "socks5://127.0.0.1:1", "--registration-host",
          std::string(256, 'r')},
         {"PARLEYBOT_PASSWORD=" + secret},
         "passy: the host of --registration-host is 256 bytes; a SOCKS5 proxy takes at most 255"},
        // A room address longer than rmgotoURL carries.
        {{run, server, at, user, "x", "--guest", "--room", std::string(65'536, 'r')}, {},
         "run: --room is 65536 bytes; a room address is at most 65535"},
        // A secret missing.
        {{"passy", user, "x"}, {}, "passy: give --password, --password-file or PARLEYBOT_PASSWORD"},
        {{"signup", user, "x"}, {"PARLEYBOT_NEW_PASSWORD=" + secret}, "signup: give --password"},
        {{"change-password", user, "x", "--password-file", secretFile.path}, {},
         "change-password: give --new-password"},
        // Unknown commands, and values the login cannot carry.
        {{"no-such-command"}, {}, "'no-such-command' is not a command; the commands are host, run"},
        {{"nosuch", "--user", "x"}, {}, "'nosuch' is not a command"},
        {{run, server, at, user, std::string(70'000, 'n'), "--guest"}, {},
         "run: the user name is 70000 bytes; the login carries at most 245"},
        {{run, server, at, user, "x", "--guest", "--id-name", std::string(70'000, 'i')}, {},
         "run: the identity name is 70000 bytes; the login carries at most 65535"},
        {{run, server, at, user, "x", "--guest", "--avatar", hugePicture.path}, {},
         "is 100000 bytes; the login carries at most 65535"},
        {{run, server, at, user, "x", "--guest", "--avatar", "/nonexistent/av.bmp"}, {},
         "the avatar file /nonexistent/av.bmp does not exist"},
        {{run, server, at, user, "x", "--guest", "--avatar", "/dev/zero"}, {},
         "the avatar /dev/zero is not a regular file"},
    };
    // --duration: 0 (until Ctrl-C) or a positive finite number of seconds up to a year.
    for (const char* duration : {"nan", "inf", "-inf", "1e308", "9.3e9", "-1", "abc", "31536001", ""})
        cases.push_back({{run, server, at, user, "x", "--guest", "--duration", duration}, {},
                         "--duration: '" + std::string(duration) +
                             "' is not 0 or a number of seconds from 0.001 to 31536000"});
    // For these numeric options the complaint is only required to name the flag. The values cover
    // zero, negative numbers, infinity and not-a-number.
    for (const auto& [flag, value] : std::vector<std::pair<std::string, std::string>>{
             {"--reconnect-cap", "0"}, {"--login-timeout", "nan"}, {"--rate", "inf"},
             {"--silence-timeout", "-5"}, {"--burst", "0"}, {"--max-attempts", "-1"}})
        cases.push_back({{run, server, at, user, "x", "--guest", flag, value}, {}, flag});
    for (const auto& c : cases) {
        std::string line;
        // Cut to 60 characters because some arguments run to 70,000 bytes, which would bury the
        // message of a failed case.
        for (const auto& a : c.args) line += a.substr(0, 60) + " ";
        for (const auto& e : c.env) line += "[" + e + "] ";
        Child child(cli(c.args), c.env);
        // While it waits for stdout this also takes in what arrives on stderr, since Child::pump
        // polls both pipes. The program cannot block on a full stderr, and errors() below still
        // returns all of its text.
        const std::string out = child.rest(5s);
        const std::string err = child.errors();
        EXPECT_EQ(child.exitCode(), 2) << line;
        EXPECT_NE(err.find(c.complaint), std::string::npos) << line << "\n" << err;
        // Arguments that are refused get their complaint alone. The warning about secrets on the
        // command line must not appear, even in the cases that do pass one by a flag.
        EXPECT_EQ(err.find(kSecretWarning), std::string::npos) << line << "\n" << err;
        // Said in a line or two, never with a range of 300 digits.
        EXPECT_LT(err.size(), 400u) << line << "\n" << err;
        EXPECT_EQ(shownSecrets(out + err, {secret}), "") << line << "\n" << out << err;
    }
}

// Each form of each secret logs in; only the command-line flags earn the
// warning; no form shows the secret.
TEST(RunCommand, LogsInWithTheSecretInEachForm) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer();
    const std::string passy = passyOf(kAlice);
    // One file ends its line with CR LF, the other goes on with a second line. The logins below
    // can succeed only if the secret is the first line without its line ending.
    const TempFile passyFile(passy + "\r\n");
    const TempFile passwordFile(std::string(kAlice.password) + "\nnot this line\n");
    struct Case {
        std::vector<std::string> credentials;
        std::vector<std::string> env;
        std::string errors;  // all of stderr
        std::string shown;   // how the login line names what was used
    };
    // A login by passy names just the passy. One by password names both, because the passy is then
    // fetched with the password from the registration server first.
    const std::string byPassy = "(passy ***)", byPassword = "(password ***, passy ***)";
    const std::vector<Case> cases = {
        {{}, {"PARLEYBOT_PASSY=" + passy}, "", byPassy},
        {{"--passy-file", passyFile.path}, {}, "", byPassy},
        {{}, {std::string("PARLEYBOT_PASSWORD=") + kAlice.password}, "", byPassword},
        {{"--password-file", passwordFile.path}, {}, "", byPassword},
        {{"--passy", passy},
         {},
         warningLine("instead of --passy use --passy-file FILE or PARLEYBOT_PASSY"), byPassy},
        {{"--password", kAlice.password},
         {},
         warningLine("instead of --password use --password-file FILE or PARLEYBOT_PASSWORD"),
         byPassword},
    };
    for (const auto& c : cases) {
        // Names the case in failure messages by its flag or, for the environment, by the text
        // before '='. "PARLEYBOT_PASSY=..." becomes "PARLEYBOT_PASSY", which keeps the value out
        // of the test's own output.
        const std::string form = c.credentials.empty() ? c.env.at(0).substr(0, c.env[0].find('='))
                                                       : c.credentials.at(0);
        // The registration host is written localhost and the chat server 127.0.0.1. Given the same
        // text for both, run warns and does not log in, as SaysWhatBlocksTheLoginAndEndsByIt
        // checks.
        std::vector<std::string> args = {"run", "--server",
                                         "127.0.0.1:" + std::to_string(server->chatPort()),
                                         "--user", kAlice.name, "--registration-host", "localhost",
                                         "--web-port", std::to_string(server->webPort())};
        args.insert(args.end(), c.credentials.begin(), c.credentials.end());
        Child child(cli(args), c.env);
        std::string out;
        // Stops at the login line, because run would otherwise stay online without an end. The
        // loop also ends when output ends or 8 seconds pass without a line, and then the check on
        // `out` below fails.
        while (auto l = child.line(8s)) {
            out += *l + "\n";
            if (l->find("logged in as Alice") != std::string::npos) break;
        }
        child.interrupt();
        EXPECT_EQ(child.exitCode(), 0) << form;
        // What the program printed after the login line is still in the pipe after its exit, so it
        // can be read now and is searched for secrets along with the rest.
        out += child.rest(2s);
        const std::string err = child.errors();
        EXPECT_NE(out.find("logged in as Alice " + c.shown), std::string::npos)
            << form << "\n" << out << err;
        // Equality, not a search: the four forms by file or environment must leave stderr empty,
        // and the two flags must print their warning and nothing else.
        EXPECT_EQ(err, c.errors) << form;
        EXPECT_EQ(shownSecrets(out + err, {kAlice.password, passy}), "")
            << form << "\n" << out << err;
    }
}

TEST(AccountCommands, TakeTheirSecretsInEachForm) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer();
    const TempFile wrongPassword("not-the-password\n");
    const TempFile carolPassword("carol-secret-1\r\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exitCode;
        std::string outcome;  // on stdout
        std::string errors;   // all of stderr
        std::vector<std::string> secrets;
    };
    // All cases share one server and run in this order. The sign-up and the password change alter
    // its accounts, which the checks after the loop read, so a case added later must allow for
    // Carol existing and for Bob's new password.
    const std::vector<Case> cases = {
        {{"passy", "--user", kAlice.name},
         {std::string("PARLEYBOT_PASSWORD=") + kAlice.password},
         0, "passy for Alice: ***", "", {kAlice.password, passyOf(kAlice)}},
        {{"passy", "--user", kAlice.name, "--password-file", wrongPassword.path},
         {}, 3, "wrong password", "", {"not-the-password"}},
        {{"signup", "--user", "Carol", "--password-file", carolPassword.path},
         {}, 0, "signed up Carol (password ***)", "", {"carol-secret-1"}},
        {{"change-password", "--user", kBob.name, "--password", kBob.password},
         {"PARLEYBOT_NEW_PASSWORD=builder-2024"},
         0, "password changed: 200 OK: Your password has been changed.",
         warningLine("instead of --password use --password-file FILE or PARLEYBOT_PASSWORD"),
         {"builder-2024", passyOf({kBob.name, "builder-2024"})}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Every command gets both hosts and the web port, so that none of them turns to a default
        // address outside this process.
        for (const char* flag : {"--registration-host", "--members-host"})
            args.insert(args.end(), {flag, "localhost"});
        args.insert(args.end(), {"--web-port", std::to_string(server->webPort())});
        Child child(cli(args), c.env);
        const std::string out = child.rest(10s);
        const std::string err = child.errors();
        EXPECT_EQ(child.exitCode(), c.exitCode) << c.args.at(0) << "\n" << out << err;
        EXPECT_NE(out.find(c.outcome), std::string::npos) << c.args.at(0) << "\n" << out;
        EXPECT_EQ(err, c.errors) << c.args.at(0);
        EXPECT_EQ(shownSecrets(out + err, c.secrets), "") << c.args.at(0) << "\n" << out << err;
    }
    // The values from the file and the environment are the ones that went out.
    EXPECT_TRUE(server->accounts().login("Carol", "carol-secret-1"));
    // Bob's old password came from a flag and the new one from the environment. A login with the
    // new one shows that the two were not mixed up on the way.
    EXPECT_TRUE(server->accounts().login(kBob.name, "builder-2024"));
}

// Where run cannot log in it says what blocks it and ends by it; a guest's
// login shows no password or passy fields.
TEST(RunCommand, SaysWhatBlocksTheLoginAndEndsByIt) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer();
    const std::string chat = "127.0.0.1:" + std::to_string(server->chatPort());
    const std::string web = std::to_string(server->webPort());
    // The duration of 1.5 seconds ends every case, and the exit code tells how it went: 1 when the
    // time ran out without a login, 0 when the guest was online. `neverSays` holds text that
    // belongs to the other outcome or, for the guest, the mask "***", since a guest has no secret
    // to hide.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit;
        std::string says, neverSays;
    } cases[] = {
        {"nothing listens for the whole duration",
         {"run", "--server", "127.0.0.1:" + std::to_string(closedPort()), "--user", kAlice.name,
          "--passy", "P", "--duration", "1.5"},
         1, "time is up without a login", "time is up: disconnecting"},
        {"the registration host is the chat server's",
         {"run", "--server", chat, "--user", kAlice.name, "--password", kAlice.password,
          "--registration-host", "127.0.0.1", "--web-port", web, "--duration", "1.5"},
         1, "warning: --registration-host 127.0.0.1 is the chat server's host", "logged in"},
        {"a guest", {"run", "--server", chat, "--user", "visitor", "--guest", "--duration", "1.5"},
         0, " (a guest), SID ", "***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Child child(cli(c.args));
        const std::string out = child.rest(8s);
        EXPECT_EQ(child.exitCode(), c.exit) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(out.find(c.neverSays), std::string::npos) << out;
    }
}

// The output lines without their timestamps.
std::vector<std::string> untimedLines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Text after the last newline counts as a line, while a newline at the very end adds no empty
    // one: `at` then equals the size and the loop stops.
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        // Strips a leading "[...] ", so "[t] message: o" becomes "message: o". Only the first "] "
        // counts, and a line that starts with '[' but has no "] " stays whole.
        if (line.rfind("[", 0) == 0 && line.find("] ") != std::string::npos)
            line = line.substr(line.find("] ") + 2);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Each account command says what the server answered, or what went wrong,
// and its exit code follows: no interim statuses, no bare message boxes.
TEST(AccountCommands, PrintTheServersAnswerAndExitByIt) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer();
    const std::string web = std::to_string(server->webPort());
    // Cases that must be refused before connecting are sent to this closed port and must not show
    // "no answer". An attempt to connect would give itself away by that text.
    const std::string closed = std::to_string(closedPort());
    // The cases share one server and their order matters: the last one changes Alice's password,
    // and the cases before it still use the old one. The long name that is accepted has 200 + 1 +
    // 55 = 256 bytes and loses its space, which leaves 255, the most that the complaint about the
    // 300-byte name allows.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string webPort;
        int exitCode;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    } cases[] = {
        // A refusal is the first reply alone: the request's closing line is
        // no request of its own, and nothing after the page is shown.
        {"signup of a taken name",
         {"signup", "--user", kAlice.name, "--password", "long-enough"}, web, 4,
         {"sign-up refused: 409 Conflict", "has already been taken"},
         {"Sign up process complete", "signed up", "400", "Bad Request", "HTTP/1.1"}},
        {"signup with a short password",
         {"signup", "--user", "shorty", "--password", "five5"}, web, 4,
         {"sign-up refused: 422 Unprocessable"}, {"signed up", "400", "HTTP/1.1"}},
        {"signup of a name with a space: made and named as the form sent it",
         {"signup", "--user", "bad name", "--password", "long-enough"}, web, 0,
         {"signed up badname (password ***)"}, {"bad name"}},
        {"signup of a name no login can carry: refused before connecting",
         {"signup", "--user", std::string(300, 'n'), "--password", "long-enough"}, closed, 2,
         {"signup: --user: the user name is 300 bytes; the login carries at most 255"},
         {"no answer"}},
        {"signup of a 256-byte name made of 255 letters and a space: fits once filtered",
         {"signup", "--user", std::string(200, 'm') + " " + std::string(55, 'm'), "--password",
          "long-enough"},
         web, 0, {"signed up " + std::string(255, 'm')}, {}},
        {"signup of a name that the form would send empty",
         {"signup", "--user", " \t ", "--password", "long-enough"}, closed, 2,
         {"signup: --user: the sign-up form sends the name without spaces and control characters"},
         {"no answer"}},
        {"change-password to a short one",
         {"change-password", "--user", kBob.name, "--password", kBob.password, "--new-password",
          "five5"},
         web, 1,
         {"password change refused: 422 Unprocessable", "The new password needs at least 6 characters"},
         {"password changed", "has answered"}},
        {"change-password with a wrong password",
         {"change-password", "--user", kBob.name, "--password", "not-his", "--new-password",
          "whatever-new"},
         web, 3, {"wrong password"}, {"password changed"}},
        {"passy against a server that refuses connections",
         {"passy", "--user", kAlice.name, "--password", kAlice.password}, closed, 1,
         {"no answer from localhost:" + closed + ": Connection refused"},
         {"Retreiving Passy", "done"}},
        {"passy saved where no directory is",
         {"passy", "--user", kAlice.name, "--password", kAlice.password, "--save",
          "/nonexistent/dir/x"},
         web, 1, {"cannot write /nonexistent/dir/x: No such file or directory"}, {"done"}},
        // The control's progress box of the password change is not shown.
        {"change-password that succeeds",
         {"change-password", "--user", kAlice.name, "--password", kAlice.password,
          "--new-password", "looking-glass"},
         web, 0, {"password changed: 200 OK"}, {"message"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--registration-host", "localhost", "--members-host", "localhost",
                                 "--web-port", c.webPort});
        Child child(cli(args));
        // The two reads may run in either order. Each fills the buffers of both streams, so text
        // that arrives during one of them is kept for the other.
        const std::string out = child.rest(10s) + child.errors();
        EXPECT_EQ(child.exitCode(), c.exitCode) << out;
        for (const auto& text : c.shown) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
        for (const auto& text : c.notShown) EXPECT_EQ(out.find(text), std::string::npos) << text << "\n" << out;
        // A message box is a labelled line ("message: o"), never a bare one.
        for (const auto& line : untimedLines(out)) EXPECT_NE(line, "o") << out;
    }
    // Two cases above tried to change Bob's password and were refused. His old one must still log
    // in.
    EXPECT_TRUE(server->accounts().login(kBob.name, kBob.password));  // unchanged
}

// passy --save always leaves a fresh file of mode 0600 holding the passy,
// whatever was at the path: an existing file of another mode is replaced, a
// symbolic link is replaced and the file it pointed to is left alone.
TEST(AccountCommands, PassySaveWritesAFreshOwnerOnlyFile) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer();
    // The target of the symbolic link. Its content is compared after every case, so a program that
    // wrote through the link would be noticed.
    const TempFile other("someone else's file\n");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> before;
    } cases[] = {
        {"no file yet", [](const std::string&) {}},
        {"an existing file of mode 0644",
         [](const std::string& path) {
             // The mode given to open is cut down by the umask, so fchmod sets 0644 again on the
             // open file. Otherwise the file could start with a stricter mode than the case says.
             const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             ASSERT_EQ(::write(fd, "old\n", 4), 4);
             ::fchmod(fd, 0644);
             ::close(fd);
         }},
        {"a symbolic link to another file",
         [&](const std::string& path) { ASSERT_EQ(::symlink(other.path.c_str(), path.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Derived from the temporary file's own path, which keeps the name apart from those of
        // other runs. Nothing else removes this second file, so the loop unlinks it before and
        // after each case. For a link, unlink removes the link and not its target.
        const std::string path = other.path + "-saved";
        ::unlink(path.c_str());
        c.before(path);
        Child child(cli({"passy", "--user", kAlice.name, "--save", path, "--registration-host",
                         "localhost", "--web-port", std::to_string(server->webPort())}),
                    {std::string("PARLEYBOT_PASSWORD=") + kAlice.password});
        const std::string out = child.rest(10s);
        EXPECT_EQ(child.exitCode(), 0) << out;
        struct stat st{};
        // lstat and not stat: stat would follow a link that was left in place and report the
        // regular file behind it.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask keeps the nine permission bits, which must be exactly read and write for the
        // owner, whatever mode the earlier file had.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::ifstream saved(path);
        std::string content((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
        // The file holds the passy alone, without a newline after it.
        EXPECT_EQ(content, passyOf(kAlice));
        std::ifstream untouched(other.path);
        std::string was((std::istreambuf_iterator<char>(untouched)), std::istreambuf_iterator<char>());
        EXPECT_EQ(was, "someone else's file\n");
        ::unlink(path.c_str());
    }
}

// A refused passy or password ends run at once with exit 3: retrying the
// same credentials cannot help.
TEST(RunCommand, AWrongPassyOrPasswordExitsWithThreeAndNoSecretIsShown) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer();
    struct Case {
        const char* what;
        std::string flag, wrong, says;
    } cases[] = {
        {"a wrong passy", "--passy", "0123456789ABCDEF", "the chat server refused the login"},
        {"a wrong password", "--password", "not-her-password",
         "the registration server refused the password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Child child(cli({"run", "--server", "127.0.0.1:" + std::to_string(server->chatPort()),
                         "--user", kAlice.name, c.flag, c.wrong, "--registration-host", "localhost",
                         "--web-port", std::to_string(server->webPort())}));
        // The command line sets neither a duration nor a limit of attempts, so output ends only if
        // the program gives up by itself on the refusal.
        const std::string transcript = child.rest(10s);
        EXPECT_EQ(child.exitCode(), 3) << transcript;
        EXPECT_NE(transcript.find(c.says), std::string::npos) << transcript;
        // This line is what run prints when it goes on to a retry, so its absence shows that the
        // refusal was taken as final.
        EXPECT_EQ(transcript.find("attempt 1 failed"), std::string::npos) << transcript;
        EXPECT_EQ(shownSecrets(transcript + child.errors(), {c.wrong}), "") << transcript;
    }
}

// A port that accepts connections and never says a word: the kernel
// completes each handshake into the backlog, nobody reads or writes.
class SilentListener {
public:
    // The address is zeroed, so the port is 0 and the kernel picks a free one at bind. getsockname
    // then writes the real address back, and ntohs turns its port into host byte order. Bound to
    // the loopback address, it can be reached from this machine only.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(fd_, 16);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    // A copy would hold the same descriptor, and the second destructor would close it again,
    // perhaps after the number had been given to another file.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::uint16_t port = 0;

private:
    int fd_ = -1;
};

// An attempt that cannot finish (the registration server refuses or stays
// silent, the chat server stays silent or is gone) fails within its
// deadline and is retried after a delay until the attempt limit: exit 1.
TEST(RunCommand, AttemptsThatCannotFinishAreRetriedUntilTheLimit) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    // Must live until the last child has ended: once it is destroyed its port refuses connections,
    // and the silent cases would fail for another reason.
    const SilentListener silent;
    const std::string closed = std::to_string(closedPort()), quiet = std::to_string(silent.port);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string failure;  // the reason each attempt failed
    } cases[] = {
        {"the registration server refuses connections",
         {"--server", "127.0.0.1:" + quiet, "--password", kAlice.password, "--web-port", closed},
         "no answer from the registration server"},
        {"the registration server says nothing",
         {"--server", "127.0.0.1:" + closed, "--password", kAlice.password, "--web-port", quiet},
         "no passy within 0.5 s"},
        {"the chat server says nothing",
         {"--server", "127.0.0.1:" + quiet, "--passy", passyOf(kAlice)}, "no login within 0.5 s"},
        {"nothing listens on the chat port",
         {"--server", "127.0.0.1:" + closed, "--passy", passyOf(kAlice)}, "Connection refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With three attempts of at most 0.5 seconds and delays held to 0.2, a case takes about 3
        // * 0.5 + 2 * 0.2 = 1.9 seconds, well within the wait of 15.
        std::vector<std::string> args = {"run", "--user", kAlice.name, "--registration-host",
                                         "127.0.0.1", "--login-timeout", "0.5", "--max-attempts",
                                         "3", "--reconnect-cap", "0.2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child child(cli(args));
        const std::string out = child.rest(15s);
        EXPECT_EQ(child.exitCode(), 1) << out;
        for (const std::string text : {"attempt 1 failed (", "attempt 2 failed (",
                                       "gave up after 3 failed attempts"})
            EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
        // The reason has to stand directly after the opening bracket, so a case cannot pass
        // because its text turns up elsewhere in the output.
        EXPECT_NE(out.find("failed (" + c.failure), std::string::npos) << out;
    }
}

TEST(RunCommand, ReconnectsAfterADropAndEndsCleanlyOnCtrlC) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer(true);
    Child child(cli({"run", "--server", "127.0.0.1:" + std::to_string(server->chatPort()), "--user",
                     kBob.name, "--password", kBob.password, "--registration-host", "localhost",
                     "--web-port", std::to_string(server->webPort()), "--room",
                     "http://rooms.parleychat.example/e2e.html"}));
    std::string transcript;
    // Every line read is used up, so each call searches only what was printed after the previous
    // match. The second wait for "logged in as Bob" can therefore be met only by a new login, not
    // by the first one. Returns false when output ends or 8 seconds pass without a line.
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
    ASSERT_TRUE(readUntil("reconnecting in ")) << transcript;
    ASSERT_TRUE(readUntil("logged in as Bob")) << transcript;
    // One drop, one reconnect: counted as what it was (said as the login's rejoin goes out).
    EXPECT_NE(transcript.find("back online after 1 attempt, offline for"), std::string::npos)
        << transcript;
    child.interrupt();
    EXPECT_EQ(child.exitCode(), 0);
    // Adds the lines printed between the second login and the exit, among them the "disconnecting"
    // that is looked for next.
    transcript += child.rest(2s);
    EXPECT_NE(transcript.find("disconnecting"), std::string::npos) << transcript;
    EXPECT_EQ(shownSecrets(transcript + child.errors(), {kBob.password, passyOf(kBob)}), "")
        << transcript;
}

// SIGINT, SIGTERM and SIGHUP each disconnect and end run with 0.
TEST(RunCommand, EachEndingSignalDisconnectsAndExitsZero) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer();
    // A fresh program for each signal, since each one ends it. The server is shared, so the same
    // guest name logs in three times in turn.
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        Child child(cli({"run", "--server", "127.0.0.1:" + std::to_string(server->chatPort()),
                         "--user", "signalled", "--guest"}));
        std::string out;
        while (auto l = child.line(8s)) {
            out += *l + "\n";
            if (l->find("logged in as") != std::string::npos) break;
        }
        // The signal must reach a program that is online, or there would be no session for it to
        // disconnect, so a missing login ends the test here.
        ASSERT_NE(out.find("logged in as"), std::string::npos) << out;
        child.signal(number);
        // Child::exitCode would give 128 plus the signal's number for a process killed by it, for
        // example 130 for SIGINT. A 0 means that the program handled the signal.
        EXPECT_EQ(child.exitCode(), 0);
        out += child.rest(2s);
        EXPECT_NE(out.find("interrupted: disconnecting"), std::string::npos) << out;
    }
}

// --save onto a directory says so, instead of the rename's "busy".
TEST(AccountCommands, PassySaveOntoADirectorySaysSo) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer();
    // A writable array, because mkdtemp replaces the X characters in place with the name it has
    // chosen. The directory exists afterwards, which is what the case needs.
    char pattern[] = "/tmp/parleybot-save-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    Child child(cli({"passy", "--user", kAlice.name, "--save", dir, "--registration-host",
                     "localhost", "--web-port", std::to_string(server->webPort())}),
                {std::string("PARLEYBOT_PASSWORD=") + kAlice.password});
    const std::string out = child.rest(10s) + child.errors();
    EXPECT_EQ(child.exitCode(), 1) << out;
    EXPECT_NE(out.find("cannot write " + dir + ": it is a directory"), std::string::npos) << out;
    ::rmdir(dir.c_str());
}

// --- demo --------------------------------------------------------------------------

TEST(DemoCommand, RunsAWholeSessionAndExitsZero) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    const auto started = Clock::now();
    // No server is started and no option given: the demo has to bring all that it needs itself.
    Child child(cli({"demo"}));
    const std::string transcript = child.rest(20s);
    EXPECT_EQ(child.exitCode(), 0) << transcript;
    // Needed besides the 20 seconds above, which apply to each line separately and would let a
    // slow but steady session run on far longer.
    EXPECT_LT(Clock::now() - started, 15s);
    // Each text has to occur somewhere in the transcript. Their order is not checked.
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
    const std::string errors = child.errors();
    // Looks on both streams for the passwords of the demo's two accounts and for the passys made
    // from them, as a passy is enough to log in.
    EXPECT_EQ(shownSecrets(transcript + errors,
                           {"demo-password", passyOf({"demo", "demo-password"}), "visitor-password",
                            passyOf({"visitor", "visitor-password"})}),
              "")
        << transcript << errors;
}

}  // namespace
}  // namespace parleybot::e2e
