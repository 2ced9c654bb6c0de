// The Cassette against small hand-written recordings: what it refuses to
// load, and how it reports a bot that sends too much, too little or else.
#include "parleybot/testing/cassette.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "fakes.h"
#include "record/byte_text.h"

namespace parleybot::testing {
namespace {

using nlohmann::json;

// A recording in a file removed at the end of the test.
class RecordingText {
public:
    explicit RecordingText(const std::vector<json>& lines, json header = {{"format", "parleybot-recording"},
                                                                          {"version", 1},
                                                                          {"guest_seed", 7}}) {
        char name[] = "/tmp/parleybot-cassette-XXXXXX";
        ::close(::mkstemp(name));
        path = name;
        std::ofstream out(path);
        out << header.dump() << "\n";
        for (const auto& line : lines) out << line.dump() << "\n";
    }
    ~RecordingText() { ::unlink(path.c_str()); }
    std::string path;
};

json frame(const char* dir, const std::string& bytes) {
    return {{"t", 1}, {"dir", dir}, {"kind", "frame"}, {"bytes", record::utf8FromBytes(bytes)}, {"names", json::array()}};
}

// A frame of `payload` behind a header with sequence byte `seq`.
std::string framed(unsigned char seq, const std::string& payload) {
    return std::string{static_cast<char>(seq), 0, 0, 0, static_cast<char>(payload.size())} + payload;
}

// Stands in for the control: connects, and answers what the cassette plays.
class ScriptedBot : public SocketListener {
public:
    explicit ScriptedBot(Cassette& c) : cassette(c) { detail::SocketAccess::attach(c, this); }
    Cassette& cassette;
    std::vector<std::string> replies;  // sent, one a received frame, in order
    std::size_t received = 0;
    void onSocketConnect() override {}
    void onSocketData(std::string_view) override {
        if (received < replies.size()) cassette.SendData(replies[received]);
        ++received;
    }
    void onSocketClosed() override {}
};


const json kConnect = {{"t", 0}, {"dir", "out"}, {"kind", "connect"}, {"host", "h"}, {"port", 1}};
const json kConnected = {{"t", 0}, {"dir", "in"}, {"kind", "connected"}};

TEST(Cassette, ABotThatSendsWhatWasRecordedPassesTheSequenceByteAside) {
    const RecordingText file({kConnect, kConnected, frame("in", framed(0, "ping")), frame("out", framed(129, "pong"))});
    Cassette cassette(file.path);
    ScriptedBot bot(cassette);
    bot.replies = {framed(200, "pong")};
    cassette.Connect("elsewhere", 2);
    EXPECT_TRUE(cassette.play());
    EXPECT_EQ(cassette.finish(), std::nullopt);
}

TEST(Cassette, TheFirstDifferenceIsReportedBothWays) {
    const RecordingText file({kConnect, kConnected, frame("in", framed(0, "ping")), frame("out", framed(129, "pong")),
                              frame("in", framed(0, "more"))});
    struct Case {
        const char* what;
        std::vector<std::string> replies;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"another frame", {framed(129, "pang")}, {"recorded: the bot sends", "pong", "replayed: the bot sends", "pang"}},
        {"nothing", {}, {"the recording goes on: the bot sends", "pong"}},
        {"one too many", {framed(129, "pong"), framed(129, "extra")}, {"the bot sends", "extra", "has ended"}},
    };
    for (const auto& c : cases) {
        Cassette cassette(file.path);
        ScriptedBot bot(cassette);
        bot.replies = c.replies;
        cassette.Connect("h", 1);
        cassette.play();
        const auto failure = cassette.finish();
        ASSERT_TRUE(failure.has_value()) << c.what;
        for (const auto& text : c.shown) EXPECT_NE(failure->find(text), std::string::npos) << c.what << "\n" << *failure;
    }
}

TEST(Cassette, FilesThatAreNoRecordingAreRefused) {
    const RecordingText newer({}, {{"format", "parleybot-recording"}, {"version", 99}});
    const RecordingText other({}, {{"format", "something else"}, {"version", 1}});
    const RecordingText wideBytes(std::vector<json>{json{{"t", 0}, {"dir", "in"}, {"kind", "frame"}, {"bytes", "\u0100"}}});
    for (const auto* path : {&newer.path, &other.path, &wideBytes.path}) {
        EXPECT_THROW(Cassette{*path}, BadCassette) << *path;
    }
    EXPECT_THROW(Cassette{"/nonexistent/cassette"}, BadCassette);
}

}  // namespace
TEST(Cassette, GivesTheRecordedJitterSeedAndNoneFromAnOlderFile) {
    const RecordingText withSeed({}, {{"format", "parleybot-recording"},
                                      {"version", 1},
                                      {"guest_seed", 7},
                                      {"backoff_seed", 18446744073709551557ull}});
    EXPECT_EQ(Cassette(withSeed.path).backoffSeed(), 18446744073709551557ull);
    const RecordingText older({});
    EXPECT_EQ(Cassette(older.path).backoffSeed(), std::nullopt);
}

}  // namespace parleybot::testing
