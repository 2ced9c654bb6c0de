// Watching the parleybot program's bots: `run` and `fleet` with --metrics
// and --log-format json, against the reference server (a fleet's through a
// write hold, so the run lasts long enough to be scraped), a run's through
// microsocks with a proxy password.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "e2e_support.h"
#include "socks5_server.h"

namespace parleybot::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
// Set at build time through a macro, so the tests start the program that was built along with
// them.
constexpr const char* kCli = PARLEYBOT_CLI_PATH;
// The log checks look for this address inside the logged room with find, so a room value that
// carries more than the address still matches.
constexpr const char* kRoom = "http://rooms.test/watched";

// Scrapes until the text holds `line` (10 s at most); the last scrape.
std::string scrapeUntil(std::uint16_t port, const std::string& line) {
    httplib::Client client("127.0.0.1", port);
    // Keeps one slow connection attempt from using up the ten seconds of the whole wait.
    client.set_connection_timeout(1);
    std::string body;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        // The result is empty while the child has not opened its port yet, so a refused connection
        // counts as "not yet" and the loop tries again.
        if (const auto answer = client.Get("/metrics"); answer && answer->status == 200) {
            // Overwritten only by a successful scrape, so after a timeout the caller still gets
            // the last text that was served and can print it.
            body = answer->body;
            if (body.find(line) != std::string::npos) break;
        }
        std::this_thread::sleep_for(20ms);
    }
    return body;
}

// Each stderr line as JSON; a line that is not fails the test.
std::vector<json> jsonLines(const std::string& text) {
    std::vector<json> lines;
    std::size_t at = 0;
    // Cuts at newlines; text after the last newline is not looked at, so "a\nb" gives just "a".
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = text.substr(at, nl - at);
        // With exceptions off, bad input gives a discarded value, for which is_object() is false,
        // and the check below reports the line.
        const json j = json::parse(line, nullptr, false);
        EXPECT_TRUE(j.is_object()) << line;
        // EXPECT_TRUE does not stop the test, so a line that is no object is skipped here; callers
        // index the results by key.
        if (!j.is_object()) continue;
        for (const char* key : {"time", "level", "event"}) EXPECT_TRUE(j.contains(key)) << line;
        lines.push_back(j);
    }
    return lines;
}

// The pointer leads into `lines`, so that vector has to outlive it. Null means no such event,
// which is why callers assert before they dereference.
const json* firstOf(const std::vector<json>& lines, const std::string& event) {
    for (const json& j : lines)
        if (j["event"] == event) return &j;
    return nullptr;
}

// Scrapes while the bot is still in its room, then interrupts it and reads both streams after it
// has ended. The log checks therefore see the whole run, including what is written on the way out.
TEST(RunWatched, JsonLogAndMetricsNameTheBotAndShowNoSecret) {
    auto server = startServer();
    asio::io_context io;
    // The child gets the passwords but not the passy; it is worked out here so that the log can be
    // searched for it too.
    const std::string proxyPassword = "pr0xy-s3cret", passy = passyOf(kAlice);
    Socks5Server proxy(io, "watcher", proxyPassword);
    const std::uint16_t metricsPort = freeLoopbackPort(io);
    // Both passwords go in through the environment, and the arguments carry just the names.
    Child child({kCli, "run", "--server", "127.0.0.1:" + std::to_string(server->chatPort()),
                 "--user", kAlice.name, "--registration-host", "localhost", "--web-port",
                 std::to_string(server->webPort()), "--proxy",
                 "socks5://127.0.0.1:" + std::to_string(proxy.port()), "--proxy-user", "watcher",
                 "--room", kRoom, "--log-format", "json", "--metrics",
                 "127.0.0.1:" + std::to_string(metricsPort)},
                {std::string("PARLEYBOT_PASSWORD=") + kAlice.password,
                 "PARLEYBOT_PROXY_PASSWORD=" + proxyPassword});
    // A room change comes after the login, so the scrape that shows it can also be held to the two
    // login lines. The newline in the pattern ends the number: a count of 10 would not match
    // "1\n".
    const std::string scrape = scrapeUntil(metricsPort, "parleybot_events_total{event=\"roomChange\"} 1\n");
    child.interrupt();
    EXPECT_EQ(child.exitCode(), 0);
    const std::string out = child.rest(2s), err = child.errors();
    EXPECT_EQ(out, "") << "the JSON log goes to stderr, instead of the transcript";
    for (const char* line : {"parleybot_connected 1\n", "parleybot_logins_total 1\n",
                             "parleybot_events_total{event=\"roomChange\"} 1\n"}) {
        EXPECT_NE(scrape.find(line), std::string::npos) << line << " in\n" << scrape;
    }

    const std::vector<json> lines = jsonLines(err);
    const json* login = firstOf(lines, "Connected");
    ASSERT_TRUE(login) << err;
    EXPECT_EQ((*login)["bot"], kAlice.name);
    // value() gives the empty string for a missing key, so an absent sid and an empty one fail
    // alike.
    EXPECT_FALSE((*login).value("sid", "").empty()) << login->dump();
    const json* room = firstOf(lines, "roomChange");
    ASSERT_TRUE(room) << err;
    EXPECT_NE((*room).value("room", "").find(kRoom), std::string::npos) << room->dump();
    const json* connecting = firstOf(lines, "connecting");
    ASSERT_TRUE(connecting) << err;
    EXPECT_EQ((*connecting)["attempt"], 1);
    // Searches the raw text of both streams rather than the parsed fields, so a secret under an
    // unexpected key or in a malformed line is found as well.
    for (const std::string& secret : {std::string(kAlice.password), passy, proxyPassword}) {
        EXPECT_EQ((out + err).find(secret), std::string::npos) << secret << " in\n" << err;
    }
}

// A metrics address that cannot be served is a bad argument, said before
// any bot connects.
TEST(RunWatched, AMetricsAddressInUseExitsWithTwo) {
    asio::io_context io;
    // Port 0 lets the system pick a free port, and this constructor also binds and listens. The
    // acceptor lives to the end of the test, so the port stays taken while both commands run.
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::string address = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
    // Nothing listens at the chat address either, so a program that got past the metrics check
    // could not log in.
    const std::vector<std::string> commands[] = {
        {kCli, "run", "--server", "127.0.0.1:" + std::to_string(closedPort()), "--user", "visitor",
         "--guest", "--metrics", address},
        {kCli, "fleet", "--server", "127.0.0.1:" + std::to_string(closedPort()), "--count", "1",
         "--metrics", address},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[1]);
        Child child(command);
        const std::string out = child.rest(5s);
        EXPECT_EQ(child.exitCode(), 2) << out;
        const std::string err = child.errors();
        EXPECT_NE(err.find("metrics: cannot listen on " + address), std::string::npos) << err;
        EXPECT_EQ(out.find("connecting"), std::string::npos) << out;
    }
}

// Three guest bots; the server holds its writes, so the bots sit in their
// rooms long enough (their talks held) to be scraped.
TEST(FleetWatched, MetricsSumTheBotsOrLabelEachAndTheLogNamesThem) {
    parley::server::ServerOptions options;
    options.enableWeb = false;
    options.writeHold.time = std::chrono::milliseconds(800);
    // One server serves both cases; the metrics port is picked anew for each child.
    auto server = startServer(std::move(options));
    asio::io_context io;
    // The two cases exclude each other's form: the sum is one line with value 3 and no label,
    // while the labelled form has a line of value 1 for fleet2 and no total.
    struct Case {
        std::vector<std::string> flags;
        std::string connected;  // the scrape's line once all three are in
        std::string absent;     // never in the scrape
    } cases[] = {
        {{}, "parleybot_connected 3\n", "bot=\""},
        {{"--metrics-per-bot"}, "parleybot_connected{bot=\"fleet2\"} 1\n", "parleybot_connected 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connected);
        const std::uint16_t metricsPort = freeLoopbackPort(io);
        std::vector<std::string> args = {kCli, "fleet", "--server",
                                         "127.0.0.1:" + std::to_string(server->chatPort()),
                                         "--count", "3", "--talk", "--log-format", "json",
                                         "--metrics", "127.0.0.1:" + std::to_string(metricsPort)};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        Child child(args);
        const std::string scrape = scrapeUntil(metricsPort, c.connected);
        EXPECT_NE(scrape.find(c.connected), std::string::npos) << scrape;
        EXPECT_EQ(scrape.find(c.absent), std::string::npos) << scrape;
        // Unlike the run test, nothing interrupts the fleet, so the exit code 0 has to come from
        // it finishing by itself.
        const std::string out = child.rest(20s);
        EXPECT_EQ(child.exitCode(), 0) << out;
        EXPECT_NE(out.find("bots in their rooms: 3 of 3"), std::string::npos) << out;

        // A set, so a bot that logs several rooms counts once; the comparison below fails for a
        // missing name as well as for an extra one.
        std::set<std::string> inRoom;
        for (const json& j : jsonLines(child.errors())) {
            if (j["event"] != "in_room") continue;
            inRoom.insert(j["bot"].get<std::string>());
            EXPECT_FALSE(j.value("sid", "").empty()) << j.dump();
            EXPECT_FALSE(j.value("room", "").empty()) << j.dump();
        }
        EXPECT_EQ(inRoom, (std::set<std::string>{"fleet0", "fleet1", "fleet2"}));
    }
}

// The protocol on stdout carries every value as it is; the log beside it on
// stderr names the bot's login, room and drop, and never its secrets.
TEST(HostWatched, JsonLogNamesTheLoginAndTheDropAndShowsNoSecret) {
    auto server = startServer();
    Child child({kCli, "host", "--log-format", "json"});
    // The next protocol line whose event is `event`.
    auto untilEvent = [&](const std::string& event) {
        // Lines that do not match are consumed, so the waits below must follow the order in which
        // the events arrive. The loop gives up when line() returns nothing.
        while (auto line = child.line()) {
            // Parses with exceptions on, so a stdout line that is not JSON fails the test here.
            if (json::parse(*line).value("event", "") == event) return true;
        }
        return false;
    };
    ASSERT_TRUE(untilEvent("ready"));
    const std::string passy = passyOf(kAlice);
    child.send(json{{"id", 1},
                    {"call", "Connect"},
                    {"args", {"127.0.0.1", server->chatPort(), kAlice.name, kAlice.password, passy}}}
                   .dump());
    ASSERT_TRUE(untilEvent("Connected"));
    child.send(json{{"id", 2}, {"call", "rmgotoURL"}, {"args", {kRoom, 1, true}}}.dump());
    ASSERT_TRUE(untilEvent("roomChange"));
    // The server ends the session, so the log has a drop to report that the client did not ask
    // for.
    ASSERT_TRUE(server->dropSession(kAlice.name));
    ASSERT_TRUE(untilEvent("notice"));
    child.closeStdin();
    EXPECT_EQ(child.exitCode(), 0);

    const std::string err = child.errors();
    const std::vector<json> lines = jsonLines(err);
    // The host's log says logged_in and in_room where the test of `run` looks for Connected and
    // roomChange.
    const json* login = firstOf(lines, "logged_in");
    ASSERT_TRUE(login) << err;
    EXPECT_EQ((*login)["bot"], kAlice.name);
    EXPECT_FALSE(login->value("sid", "").empty()) << login->dump();
    const json* room = firstOf(lines, "in_room");
    ASSERT_TRUE(room) << err;
    EXPECT_NE(room->value("room", "").find(kRoom), std::string::npos) << room->dump();
    const json* drop = firstOf(lines, "socket_closed");
    ASSERT_TRUE(drop) << err;
    EXPECT_EQ((*drop)["level"], "warning");
    for (const std::string& secret : {std::string(kAlice.password), passy}) {
        EXPECT_EQ(err.find(secret), std::string::npos) << secret << " in\n" << err;
    }
}

}  // namespace
}  // namespace parleybot::e2e
