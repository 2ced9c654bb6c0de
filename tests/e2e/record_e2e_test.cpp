// `parleybot run --record`: a session recorded through a real proxy with a
// password (its passy fetched from the web server), and one with a passy,
// leave files that hold every step of the session but none of the secrets,
// in any form the wire carried them.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "account/form.h"
#include "child_process.h"
#include "e2e_support.h"
#include "record/byte_text.h"
#include "socks5_server.h"
#include "temp_file.h"

namespace parleybot::e2e {
namespace {

using nlohmann::json;

// Form-encoding changes this password, and the account knows it.
constexpr TestAccount kCarol{"Carol", "tea & cake+50%"};
constexpr const char* kProxyUser = "proxyuser";
constexpr const char* kProxyPassword = "proxy pass&word=1";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Each form of each secret the file shows, or "".
std::string secretsShown(const std::string& file, const std::vector<std::string>& secrets) {
    std::string shown;
    for (const auto& secret : secrets) {
        for (const auto& form : {secret, account::formValue(secret), json(secret).dump()}) {
            if (file.find(form) != std::string::npos) shown += " [" + form + "]";
        }
    }
    return shown;
}

// Runs `parleybot run` with these credentials until it has logged in.
void recordSession(const std::vector<std::string>& extra, const std::vector<std::string>& env,
                   const parley::server::ReferenceServer& server) {
    std::vector<std::string> args = {PARLEYBOT_CLI_PATH, "run", "--server",
                                     "127.0.0.1:" + std::to_string(server.chatPort()), "--user", kCarol.name,
                                     "--registration-host", "localhost", "--web-port",
                                     std::to_string(server.webPort())};
    args.insert(args.end(), extra.begin(), extra.end());
    Child child(args, env);
    bool loggedIn = false;
    while (auto line = child.line(10s)) {
        if ((loggedIn = line->find("logged in as Carol") != std::string::npos)) break;
    }
    child.interrupt();
    EXPECT_TRUE(loggedIn) << child.errors();
    EXPECT_EQ(child.exitCode(), 0);
}

std::vector<json> linesOf(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

TEST(RecordE2E, ARecordingHoldsTheSessionAndNoSecret) {
    if (!microsocksInstalled()) GTEST_SKIP() << "microsocks is not installed";
    parley::server::ServerOptions options;
    options.accounts.push_back({kCarol.name, kCarol.password, {}});
    auto server = startServer(std::move(options));
    asio::io_context io;
    Socks5Server proxy(io, kProxyUser, kProxyPassword);
    ASSERT_TRUE(proxy.ready);
    const std::string passy = passyOf(kCarol);
    const std::vector<std::string> proxied = {"--proxy", "socks5://127.0.0.1:" + std::to_string(proxy.port()),
                                              "--proxy-user", kProxyUser};
    struct Case {
        const char* what;
        std::vector<std::string> env;
        bool fetchesPassy;
    };
    const std::vector<Case> cases = {
        {"a password", {std::string("PARLEYBOT_PASSWORD=") + kCarol.password,
                        std::string("PARLEYBOT_PROXY_PASSWORD=") + kProxyPassword}, true},
        {"a passy", {"PARLEYBOT_PASSY=" + passy, std::string("PARLEYBOT_PROXY_PASSWORD=") + kProxyPassword},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile recording("");
        auto args = proxied;
        args.insert(args.end(), {"--record", recording.path});
        recordSession(args, c.env, *server);
        const std::string text = readFile(recording.path);
        EXPECT_EQ(secretsShown(text, {kCarol.password, passy, kProxyPassword}), "") << text;

        const auto lines = linesOf(text);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0]["format"], "parleybot-recording");
        EXPECT_EQ(lines[0]["version"], 1);
        EXPECT_TRUE(lines[0]["guest_seed"].is_number_unsigned()) << lines[0];
        EXPECT_TRUE(lines[0]["backoff_seed"].is_number_unsigned()) << lines[0];
        bool webOut = false, webIn = false, login = false, welcomed = false;
        for (const auto& line : lines) {
            const auto bytes = record::bytesFromUtf8(line.value("bytes", std::string()));
            ASSERT_TRUE(bytes) << line;
            const auto names = line.value("names", json::array());
            // The header line has neither (a const json's [] must not be asked for a key it lacks).
            const auto kind = line.value("kind", std::string()), dir = line.value("dir", std::string());
            if (kind == "web") (dir == "out" ? webOut : webIn) = true;
            if (kind == "frame" && dir == "out" && names == json{"login"}) {
                login = true;
                EXPECT_NE(bytes->find("PARLEYBOT-SECRET"), std::string::npos) << line;
                // The length fields follow the placeholder.
                const auto length = static_cast<unsigned char>((*bytes)[4]);
                EXPECT_EQ(length + 5u, bytes->size()) << line;
            }
            for (const auto& name : names) welcomed = welcomed || name == "Connected";
        }
        EXPECT_EQ(webOut && webIn, c.fetchesPassy) << text;
        EXPECT_TRUE(login) << text;
        EXPECT_TRUE(welcomed) << text;
    }
}

}  // namespace
}  // namespace parleybot::e2e
