// The parleybot program's watching output: dropped calls summed up in a
// short line, JSON log lines, and the fleet's progress on and off a terminal.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "parleybot/bot_log.h"
#include "parleybot/fleet_progress.h"

namespace parleybot::cli {
namespace {

TEST(CallsSummary, CountsEachNameAndStaysShort) {
    // 998 calls here and the two appended below make the thousand.
    const std::vector<std::string> thousand(998, "actTalk");
    std::vector<std::string> full = thousand;
    full.insert(full.end(), {"rmgotoURL", "rmgotoURL"});
    std::vector<std::string> manyNames;
    for (int i = 0; i < 100; ++i) manyNames.push_back("call" + std::to_string(i));
    const struct {
        std::vector<std::string> calls;
        std::string summary;
    } cases[] = {
        {{}, ""},
        {{"actTalk"}, "actTalk x1"},
        {full, "actTalk x998, rmgotoURL x2"},
        {{"b", "a", "b"}, "b x2, a x1"},
        {{std::string(500, 'n')}, "and 1 more names"},
    };
    // Names appear in the order first called, not by count or alphabet: b, a, b gives "b x2, a
    // x1". A name too long for the line is not cut but counted among the "more names".
    for (const auto& c : cases) EXPECT_EQ(callsSummary(c.calls), c.summary);
    const std::string many = callsSummary(manyNames);
    // 160 characters for the listed names and 32 for the closing count of the rest.
    EXPECT_LE(many.size(), 160u + 32u) << many;
    EXPECT_NE(many.find("call0 x1, call1 x1"), std::string::npos) << many;
    EXPECT_NE(many.find(" more names"), std::string::npos) << many;
}

TEST(JsonLog, OneObjectPerLineWithTheBotAndTheFields) {
    std::ostringstream out;
    JsonLog log(out);
    // The braces hold the bot's name, its sid and its room; the room is empty here to show that
    // its key is dropped.
    log.write("warning", {"Alice", "1 0 0 7", ""}, "attempt_failed", "attempt 1 failed",
              {{"attempt", 1}, {"reason", "closed by the server"}});
    // A lone E9 byte is not valid UTF-8, and nlohmann's dump throws on such text by default. The
    // log still has to write a line that parses.
    log.write("info", {}, "note", "bytes \xE9 not UTF-8");
    std::istringstream lines(out.str());
    std::string first, second;
    ASSERT_TRUE(std::getline(lines, first));
    ASSERT_TRUE(std::getline(lines, second));
    const auto a = nlohmann::json::parse(first);
    EXPECT_EQ(a["level"], "warning");
    EXPECT_EQ(a["bot"], "Alice");
    EXPECT_EQ(a["sid"], "1 0 0 7");
    EXPECT_FALSE(a.contains("room")) << "empty parts are left out";
    EXPECT_EQ(a["event"], "attempt_failed");
    EXPECT_EQ(a["attempt"], 1);
    EXPECT_EQ(a["time"].get<std::string>().back(), 'Z');
    // With exceptions turned off, a failed parse gives a discarded value, which is not an object.
    EXPECT_TRUE(nlohmann::json::parse(second, nullptr, false).is_object()) << second;
}

TEST(FleetProgress, RewritesOnATerminalAndWritesPlainLinesElsewhere) {
    using Clock = fleet::FleetProgress::Clock;
    // Times are passed in, so the test steps through three seconds without waiting.
    const Clock::time_point t0{std::chrono::seconds(100)};
    std::ostringstream tty, plain;
    fleet::FleetProgress onTty(tty, true), offTty(plain, false);
    for (int tenth = 0; tenth <= 25; ++tenth) {
        const auto now = t0 + std::chrono::milliseconds(100 * tenth);
        // Three logins at 1.1 s and one at each of the nine steps from 1.2 s to 2.0 s make 12.
        // They are counted before show runs, so the line at 2.0 s includes them all.
        const int logins = tenth == 11 ? 3 : tenth > 11 && tenth <= 20 ? 1 : 0;  // 12 in the second second
        for (int i = 0; i < logins; ++i) {
            onTty.countLogin();
            offTty.countLogin();
        }
        onTty.show("[#...] 3 logged in", now);
        offTty.show("[#...] 3 logged in", now);
    }
    // Empty text ends the display: the terminal line is wiped, and the plain output gets no
    // further line although another second has passed.
    onTty.show("", t0 + std::chrono::seconds(3));
    offTty.show("", t0 + std::chrono::seconds(3));
    EXPECT_EQ(tty.str().find('\n'), std::string::npos) << "one line, rewritten";
    // The carriage return goes back to the line's start and the escape sequence clears to its end,
    // so a shorter text leaves nothing of a longer one behind.
    EXPECT_NE(tty.str().find("\r[#...] 3 logged in, 0 logins/s\033[K"), std::string::npos);
    EXPECT_EQ(tty.str().substr(tty.str().size() - 4), "\r\033[K") << "cleared at the end";
    // The lines belong to 0, 1.0 and 2.0 s; the steps up to 2.5 s fall short of a fourth.
    EXPECT_EQ(plain.str(), "[#...] 3 logged in, 0 logins/s\n"
                           "[#...] 3 logged in, 0 logins/s\n"
                           "[#...] 3 logged in, 12 logins/s\n")
        << "the first line, then one a second, no control bytes";
}

}  // namespace
}  // namespace parleybot::cli
