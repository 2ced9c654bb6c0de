// Watching the reference server: its metrics scraped by a real Prometheus
// server and read back through Prometheus' query API; the live page of the
// world in a real headless browser; and its JSON log lines.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "e2e_support.h"
#include "headless_browser.h"
#include "parleybot/runner.h"

namespace parleybot::e2e {
namespace {

using nlohmann::json;
constexpr const char* kLobby = "http://rooms.test/lobby";
// An absolute path, so the tests can check it with access() and skip themselves where it is not
// installed.
constexpr const char* kPrometheus = "/usr/bin/prometheus";

// A TCP connection to a loopback port that sends nothing; -1 when refused.
int rawConnection(std::uint16_t port) {
    // The caller owns the returned descriptor and closes it. The kernel completes the TCP
    // handshake from the listen backlog, so a descriptor of 0 or more shows that the port is
    // listening, not that the server has accepted the connection or decided to keep it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed the connection within the deadline (it reads
// the server's greeting, then waits for the end).
bool closedByServer(int fd, std::chrono::milliseconds deadline) {
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. The
    // timeout applies to each recv() on its own, and a deadline of 0 would mean no timeout at all,
    // so pass a positive one.
    timeval t{static_cast<time_t>(deadline.count() / 1000),
              static_cast<suseconds_t>(deadline.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero is the orderly end of the stream. A negative result covers both a timeout and a
        // connection error such as a reset, and neither counts as a close here.
        if (n == 0) return true;
        if (n < 0) return false;
    }
}

// A Prometheus server in a temp directory that scrapes one target each second.
class PrometheusServer {
public:
    explicit PrometheusServer(std::uint16_t target) : port_(closedPort()) {
        // mkdtemp() writes the final name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char dir[] = "/tmp/parley-prometheus-XXXXXX";
        dir_ = ::mkdtemp(dir);
        // The stream is a temporary, destroyed at the end of this statement, so the configuration
        // is flushed and closed before the child that reads it is started.
        std::ofstream(dir_ + "/prometheus.yml")
            << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
            << "scrape_configs:\n  - job_name: parley\n    static_configs:\n"
            << "      - targets: ['127.0.0.1:" << target << "']\n";
        // Nothing here waits for Prometheus to answer; until it does, query() returns nullopt and
        // waitFor() tries again.
        child_.emplace(std::vector<std::string>{
            kPrometheus, "--config.file=" + dir_ + "/prometheus.yml",
            "--storage.tsdb.path=" + dir_ + "/data",
            "--web.listen-address=127.0.0.1:" + std::to_string(port_), "--log.level=error"});
    }
    ~PrometheusServer() {
        // The child goes before its directory, because its configuration and its storage are in
        // there. Being optional lets it be destroyed here rather than after this body.
        child_.reset();
        // The overload taking an error_code reports failure through it instead of throwing, which
        // a destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // The value of an instant query's first sample; nullopt while none.
    std::optional<double> query(const std::string& promql) {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(1);
        // The reply is false when no HTTP answer came, as while Prometheus is still starting; that
        // is treated like an answer with no samples yet.
        const auto reply = client.Get("/api/v1/query", {{"query", promql}}, httplib::Headers{});
        if (!reply || reply->status != 200) return std::nullopt;
        // With exceptions turned off, text that is not JSON parses to a discarded value, which
        // fails the is_object() test below.
        const json answer = json::parse(reply->body, nullptr, false);
        if (!answer.is_object() || answer.value("status", "") != "success") return std::nullopt;
        const json& result = answer["data"]["result"];
        if (!result.is_array() || result.empty()) return std::nullopt;
        // A sample is a pair of a timestamp and the value as a string, such as [1700000000.5,
        // "3"], so element 1 is read as text and then converted, here to 3.0.
        return std::stod(result[0]["value"][1].get<std::string>());
    }

    // Waits until the query answers `want` (30 s at most); the last answer.
    std::optional<double> waitFor(const std::string& promql, double want) {
        std::optional<double> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            // Each round overwrites the last answer, so after a timeout the caller gets the most
            // recent one, or nullopt if that last query had none. The comparison is exact, which
            // suits counts and the 0 or 1 of a "bool" comparison.
            got = query(promql);
            if (got && *got == want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return got;
    }

    // Waits for each query to answer its value, in order; one expectation each.
    void expectAnswers(std::initializer_list<std::pair<std::string, double>> answers) {
        // EXPECT and not ASSERT, so one wrong counter does not hide the others. Each query has its
        // own 30 s, so several wrong ones add up. An optional without a value is unequal to every
        // number and fails too.
        for (const auto& [promql, want] : answers) EXPECT_EQ(waitFor(promql, want), want) << promql;
    }

private:
    std::uint16_t port_;
    std::string dir_;
    std::optional<Child> child_;
};

TEST(WatchE2E, PrometheusScrapesTheServersCounters) {
    if (::access(kPrometheus, X_OK) != 0) GTEST_SKIP() << "no " << kPrometheus << " (./run installs it)";
    parley::server::ServerOptions options;
    options.metrics = true;
    options.preLogin.perAddress = 1;
    auto server = startServer(std::move(options));
    ASSERT_NE(server->metricsPort(), 0);

    Loop loop;
    TestBot alice(loop);
    ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice));
    // One connection waits for its login, so the address's share is taken:
    // the next one is refused.
    const int waiting = rawConnection(server->chatPort());
    const int refused = rawConnection(server->chatPort());
    ASSERT_TRUE(closedByServer(refused, std::chrono::seconds(5)));
    ::close(refused);
    ::close(waiting);
    TestBot intruder(loop);
    const TestAccount wrong{kBob.name, "not bob's password"};
    // Without this pause the intruder could be turned away for the address's share instead of the
    // password, giving 2 per-address refusals and no refused login where the queries below want 1
    // of each.
    loop.runFor(std::chrono::milliseconds(100));  // the waiting one's close is seen
    EXPECT_FALSE(intruder.loginAccount(server->chatPort(), wrong));
    httplib::Client web("127.0.0.1", server->webPort());
    // Checks only that an answer came; that it was a 404 is read from the server's counter below.
    ASSERT_TRUE(web.Get("/no-such-page"));

    PrometheusServer prometheus(server->metricsPort());
    // The "bool" modifier makes a comparison answer 1 or 0 instead of filtering samples, so a
    // lower bound can be awaited as the exact value 1. With 5 frames in, ">= bool 3" gives 1,
    // while a plain ">= 3" would give 5.
    prometheus.expectAnswers({
        {"up{job=\"parley\"}", 1},
        {"parley_server_logins_total{outcome=\"accepted\"}", 1},
        {"parley_server_logins_total{outcome=\"refused\"}", 1},
        {"parley_server_clients", 1},
        {"parley_server_connections_refused_total{reason=\"per_address\"}", 1},
        {"parley_server_web_requests_total{status=\"404\"}", 1},
        {"parley_server_login_seconds_count", 1},
        // Alice's login alone sent three frames (her answer to the key, the
        // login, her identity) and got four.
        {"parley_server_frames_total{direction=\"in\"} >= bool 3", 1},
        {"parley_server_frames_total{direction=\"out\"} >= bool 4", 1},
        {"parley_server_bytes_total{direction=\"out\"} > bool 0", 1},
    });
}

// A Runner serving its metrics, its loop on a thread of its own; Alice's
// session is dropped once by the server.
class WatchedBot {
public:
    explicit WatchedBot(parley::server::ReferenceServer& server, EventSink* sink = nullptr)
        : server_(server), runner_(aliceLogin(server.chatPort()), withMetrics(), sink) {}
    ~WatchedBot() {
        // The stop comes before the join, which waits for run() to return. The joinable() check
        // covers a bot that was never started.
        runner_.stop();
        if (loop_.joinable()) loop_.join();
    }
    void start() {
        // The thread holds this object's address, so the object must stay where it is until the
        // join. Call it once: assigning to a std::thread that is still joinable ends the program.
        loop_ = std::thread([this] { runner_.run(); });
    }
    bool loggedIn() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            // Asks the server and not the runner, so true means that the server lists Alice; the
            // bot's own metrics may follow a little later.
            const auto names = server_.loggedIn();
            if (std::find(names.begin(), names.end(), kAlice.name) != names.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The order matters: without first waiting for the old session to go, loggedIn() could find
    // that one and report a return that has not happened yet.
    bool dropAndWaitForReturn() { return server_.dropSession(kAlice.name) && waitUntilGone() && loggedIn(); }
    std::uint16_t metricsPort() const { return port_; }

private:
    // Static because it runs in the constructor's initializer list, before runner_ exists.
    static RunnerOptions withMetrics() {
        RunnerOptions o;
        o.metricsAddress = "127.0.0.1:0";
        BackoffSettings b;
        // Short delays keep the reconnect well inside the 10 s that loggedIn() allows.
        b.base = std::chrono::milliseconds(100);
        b.cap = std::chrono::milliseconds(200);
        o.strategy = std::make_shared<ExponentialBackoff>(b);
        return o;
    }
    bool waitUntilGone() {
        // Looks every 2 ms, much more often than loggedIn() does, because the bot may be away only
        // briefly before it reconnects.
        for (int i = 0; i < 500; ++i) {
            const auto names = server_.loggedIn();
            if (std::find(names.begin(), names.end(), kAlice.name) == names.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;  // back already: the wait for the login says the rest
    }

    parley::server::ReferenceServer& server_;
    Runner runner_;
    // Initialized from runner_, so it must stay declared after it: members are initialized in the
    // order of their declaration, whatever the initializer list says.
    std::uint16_t port_ = runner_.metricsPort();
    std::thread loop_;
};

TEST(WatchE2E, PrometheusSeesABotReconnectOnce) {
    if (::access(kPrometheus, X_OK) != 0) GTEST_SKIP() << "no " << kPrometheus << " (./run installs it)";
    auto server = startServer();
    WatchedBot bot(*server);
    ASSERT_NE(bot.metricsPort(), 0);
    PrometheusServer prometheus(bot.metricsPort());
    bot.start();
    ASSERT_TRUE(bot.loggedIn());
    // Waits until Prometheus has seen the first login before the session is dropped, so the change
    // from 1 to 2 happens under its eyes.
    EXPECT_EQ(prometheus.waitFor("parleybot_logins_total", 1), 1);
    ASSERT_TRUE(bot.dropAndWaitForReturn());
    // The first login and the return make 2 logins and 2 Connected events but 1 reconnect. At
    // three frames sent per login, two logins give the 6 asked for below.
    prometheus.expectAnswers({
        {"parleybot_reconnects_total", 1},
        {"parleybot_logins_total", 2},
        {"parleybot_connected", 1},
        {"parleybot_events_total{event=\"Connected\"}", 2},
        {"parleybot_frames_total{direction=\"out\"} >= bool 6", 1},
        {"parleybot_bytes_total{direction=\"in\"} > bool 0", 1},
    });
}

// What the metrics address answers, read over HTTP: health follows the
// login, the counters follow what happened.
TEST(WatchE2E, BotMetricsAndHealthOverHttp) {
    auto server = startServer();
    // Declared before the bot, which keeps a pointer to it and calls it from the loop's thread, so
    // that it is destroyed after that thread has been joined.
    testing::RecordingEvents seen;  // its handler is timed
    WatchedBot bot(*server, &seen);
    httplib::Client client("127.0.0.1", bot.metricsPort());
    // The health answer once it is `want` (5 s at most); the last one.
    auto healthUntil = [&](int want) {
        int health = 0;
        for (int i = 0; i < 250 && health != want; ++i) {
            // A request without an answer leaves the previous status in place; if none is ever
            // answered the result stays 0, which matches no expected status.
            if (const auto answer = client.Get("/healthz")) health = answer->status;
            if (health != want) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return health;
    };
    bot.start();
    ASSERT_TRUE(bot.loggedIn());
    ASSERT_TRUE(bot.dropAndWaitForReturn());
    // The server may list Alice before the bot has handled its own login, so health is awaited
    // first and the single scrape below then sees a settled state.
    EXPECT_EQ(healthUntil(200), 200);

    const auto scrape = client.Get("/metrics");
    ASSERT_TRUE(scrape);
    EXPECT_EQ(scrape->status, 200);
    EXPECT_EQ(scrape->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    // A text ending in a newline pins the whole value: "parleybot_logins_total 2" with its newline
    // does not match 20. The last two end in a space instead, so they ask only that the series
    // exists, with whatever value.
    for (const char* line : {"parleybot_connected 1\n", "parleybot_logins_total 2\n",
                             "parleybot_reconnects_total 1\n", "parleybot_dropped_total 0\n",
                             "parleybot_send_queue_depth 0\n",
                             "parleybot_events_total{event=\"Connected\"} 2\n",
                             "# TYPE parleybot_handler_seconds histogram\n",
                             "parleybot_frames_total{direction=\"in\"} ",
                             "parleybot_bytes_total{direction=\"out\"} "}) {
        EXPECT_NE(scrape->body.find(line), std::string::npos) << line << " in\n" << scrape->body;
    }
    // The number of timed handler calls is not fixed, so the test asks only that it is not zero.
    EXPECT_EQ(scrape->body.find("parleybot_handler_seconds_count 0\n"), std::string::npos)
        << scrape->body;
    const auto other = client.Get("/other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);

    // This leaves the bot's reference to the server dangling: loggedIn() and
    // dropAndWaitForReturn() must not be called from here on. The bot's destructor uses only the
    // runner and its thread.
    server.reset();  // the bot is offline, retrying
    EXPECT_EQ(healthUntil(503), 503);
}

// The page's state: each room's name, its occupants (name, drawn position)
// and its talk lines, as the browser has them.
constexpr const char* kPageState = R"js(
  [...document.querySelectorAll('.room')].map(r => ({
    name: r.querySelector('.room-name').textContent,
    occupants: [...r.querySelectorAll('.occupant')].map(o => ({
      name: o.dataset.name, x: Number(o.dataset.x), y: Number(o.dataset.y),
      left: o.style.left, top: o.style.top})),
    talk: [...r.querySelectorAll('.talk li')].map(l => l.textContent),
    markup: r.querySelectorAll('.talk b, .name b').length}))
)js";

// The occupant whose name starts with `name` (a guest's has a suffix).
const json* occupantIn(const json& room, const std::string& name) {
    for (const json& o : room["occupants"]) {
        // Searching backwards from position 0 can match only at the start, so "Bob" finds "Bob-7"
        // but not "Big Bob". The pointer returned points into the room and lasts only as long as
        // that JSON value is unchanged.
        if (o["name"].get<std::string>().rfind(name, 0) == 0) return &o;
    }
    return nullptr;
}

TEST(WatchE2E, LivePageShowsRoomsMovesAndTalk) {
    if (::access(HeadlessBrowser::kPath, X_OK) != 0) GTEST_SKIP() << "no chromium (./run installs it)";
    parley::server::ServerOptions options;
    options.crowd = true;
    options.webUi = true;
    auto server = startServer(std::move(options));
    Loop loop;
    TestBot alice(loop), bob(loop);
    ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice));
    // The markup in the name is deliberate: the page has to show it as typed characters.
    ASSERT_TRUE(bob.loginGuest(server->chatPort(), "Bob <i>the guest</i>"));
    alice.bot.rmgotoURL(kLobby, 1, true, 120, 60);
    bob.bot.rmgotoURL(kLobby, 1, true, 240, 120);
    loop.runFor(std::chrono::milliseconds(200));

    HeadlessBrowser browser("http://127.0.0.1:" + std::to_string(server->webPort()) + "/world");
    ASSERT_TRUE(browser.ok()) << "the browser did not start or open the page";
    // Polls the page (the bots' loop runs between looks) until `done` holds.
    json state;
    auto pageUntil = [&](const std::function<bool(const json&)>& done,
                         std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (auto value = browser.evaluate(kPageState)) {
                // The last state read is kept even when the condition does not hold, for the
                // failure messages and the checks after the wait. Replacing it invalidates
                // pointers that lobby() or occupantIn() gave out earlier.
                state = *value;
                if (done(state)) return true;
            }
            // The bots share this thread, so their traffic moves only while the loop runs; a plain
            // sleep would hold back the moves and talk being waited for.
            loop.runFor(std::chrono::milliseconds(50));
        }
        return false;
    };
    // The return type is spelled out because a pointer and nullptr would otherwise be deduced as
    // two different types.
    auto lobby = [](const json& s) -> const json* {
        for (const json& r : s) {
            if (r["name"].get<std::string>().find("lobby") != std::string::npos) return &r;
        }
        return nullptr;
    };
    // Taken once the browser has opened the page, so the time printed leaves out the browser's
    // start.
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(pageUntil([&](const json& s) {
        const json* r = lobby(s);
        return r && occupantIn(*r, "Alice") && occupantIn(*r, "Bob <i>the guest</i>");
    }, std::chrono::seconds(15))) << state.dump();
    std::cout << "the page showed both bots after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - shown).count()
              << " ms" << std::endl;
    // Alice and Bob make 2, so at least 3 of the crowd have to be in the room with them.
    EXPECT_GE((*lobby(state))["occupants"].size(), 5u) << "the crowd is drawn too";
    // A copy and not a pointer, since the next poll replaces the state it comes from.
    const json before = *occupantIn(*lobby(state), "Bob <i>the guest</i>");
    EXPECT_EQ(before["x"], 240);

    bob.bot.actEnterRoom("", 360, 250);
    EXPECT_TRUE(pageUntil([&](const json& s) {
        const json* bobNow = occupantIn(*lobby(s), "Bob <i>the guest</i>");
        // The position data and the drawn style are separate properties of the element, so both
        // are checked: x goes from 240 to 360, and the style's left must differ from the one
        // saved.
        return bobNow && (*bobNow)["x"] == 360 && (*bobNow)["y"] == 250 &&
               (*bobNow)["left"] != before["left"];
    }, std::chrono::seconds(10))) << state.dump();

    const std::string said = "hello from <b>Alice</b>";
    alice.bot.actTalk(said, "");
    EXPECT_TRUE(pageUntil([&](const json& s) {
        for (const json& line : (*lobby(s))["talk"]) {
            // The page's text is compared with the tags included. Had the browser taken them as
            // markup, textContent would lack them and this would not match.
            if (line.get<std::string>().find(said) != std::string::npos) return true;
        }
        return false;
    }, std::chrono::seconds(10))) << state.dump();
    EXPECT_EQ((*lobby(state))["markup"], 0) << "names and talk are text, never markup";

    loop.runFor(std::chrono::milliseconds(400));  // the drawn move's transition ends
    const std::string png = browser.screenshot();
    ASSERT_GT(png.size(), 8u);
    // A PNG file starts with an eight-byte signature whose second to fourth bytes are these
    // letters.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const std::filesystem::path artifacts = std::filesystem::path(PARLEYBOT_SOURCE_DIR) / "build" / "artifacts";
    std::filesystem::create_directories(artifacts);
    std::ofstream(artifacts / "world.png", std::ios::binary) << png;
}

TEST(WatchE2E, JsonLogLinesNameLoginsAndNoSecret) {
    Child server({PARLEY_SERVER_PATH, "--port", "0", "--log-format", "json", "--metrics",
                  "127.0.0.1:0", "--account", std::string(kAlice.name) + ":" + kAlice.password});
    std::map<std::string, std::string> listening;
    std::string all;
    // Reads the startup lines up to "ready", or until no further line comes. Everything read is
    // kept in one string for the search for secrets at the end.
    while (auto line = server.line()) {
        all += *line + "\n";
        const json j = json::parse(*line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << *line;
        for (const char* key : {"time", "level", "event"}) EXPECT_TRUE(j.contains(key)) << *line;
        if (j["event"] == "listening") listening[j["server"]] = j["address"];
        if (j["event"] == "ready") break;
    }
    // Checked before the map is used, because operator[] would quietly add an empty address for a
    // missing name, and portOf() would then throw on it.
    ASSERT_EQ(listening.size(), 3u) << all;
    auto portOf = [](const std::string& address) {
        return static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    };
    httplib::Client metrics("127.0.0.1", portOf(listening["metrics"]));
    const auto health = metrics.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    Loop loop;
    {
        // The inner scope destroys both bots at its end, which ends Alice's session and brings
        // about the logout line expected below.
        TestBot alice(loop), intruder(loop);
        ASSERT_TRUE(alice.loginAccount(portOf(listening["chat"]), kAlice));
        EXPECT_FALSE(intruder.loginAccount(portOf(listening["chat"]), {kAlice.name, "guessed"}));
    }
    // Gives the loop time to finish what the destroyed bots left on it.
    loop.runFor(std::chrono::milliseconds(200));
    std::map<std::string, json> events;
    // One line each is expected for the login, the refusal and the logout. They are stored by
    // event name, so their order does not matter, but a repeated event would leave another one
    // missing and fail the checks below.
    for (int i = 0; i < 3; ++i) {
        const auto line = server.line();
        ASSERT_TRUE(line) << all;
        all += *line + "\n";
        const json j = json::parse(*line);
        events[j["event"]] = j;
    }
    EXPECT_EQ(events["login"]["name"], kAlice.name);
    EXPECT_EQ(events["login"]["guest"], false);
    EXPECT_EQ(events["login_refused"]["level"], "warning");
    EXPECT_EQ(events["logout"]["name"], kAlice.name);
    // Covers the startup lines as well as the events: the password was on the server's command
    // line, the passy belongs to the accepted login and the guess to the refused one.
    for (const std::string& secret : {std::string(kAlice.password), passyOf(kAlice), std::string("guessed")}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
    }
}

}  // namespace
}  // namespace parleybot::e2e
