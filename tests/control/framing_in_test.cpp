// The arrival handler: web routing, cutting the chat stream into units, the
// three split events, nested arrivals and failing units.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "control_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

// Records the framing events as short texts ("split 55 55", "length 100",
// "progress 55 100", "in 105") and keeps each unit; sizes only, so a long
// stream does not copy its buffer per arrival.
class TraceEvents : public ParleyBotEvents {
public:
    std::vector<std::string> trace;
    std::vector<std::string> units;
    std::function<void(std::string_view)> onCmdIn;
    std::function<void()> onLength;  // runs once, inside the next length event

    void cmdSplitin(Text spbuffer, Text totalbuffer) override {
        trace.push_back("split " + std::to_string(spbuffer.size()) + " " +
                        std::to_string(totalbuffer.size()));
    }
    void cmdSplitgotLength(std::int32_t length) override {
        trace.push_back("length " + std::to_string(length));
        if (onLength) std::exchange(onLength, nullptr)();
    }
    void cmdSplitProgress(std::int32_t current, std::int32_t total) override {
        trace.push_back("progress " + std::to_string(current) + " " + std::to_string(total));
    }
    void cmdIn(Text incomingdata) override {
        trace.push_back("in " + std::to_string(incomingdata.size()));
        units.emplace_back(incomingdata);
        if (onCmdIn) onCmdIn(incomingdata);
    }
    void clear() {
        trace.clear();
        units.clear();
    }
};

Settings webSettings() {
    Settings s;
    s.registrationHost = "reg.test";
    s.membersHost = "members.test";
    return s;
}

// A chat session before login: units go to the handshake, which ignores
// every first byte but 129 to 132.
struct Fixture : BotRig<TraceEvents> {
    Fixture() : BotRig(webSettings()) {
        bot.Connect("chat.test", 7000, "bob", "secret", "pw");
        socket.completeConnect();
    }
};

// A frame the handshake ignores, with `n` payload bytes.
std::string plain(std::size_t n) { return frameOf(1, std::string(n, 'x')); }

}  // namespace

TEST(FramingIn, CutsUnitsAndReportsProgress) {
    const std::string a = plain(3), b = plain(2), hundred = plain(100);
    struct Case {
        const char* what;
        std::vector<std::string> arrivals;
        std::vector<std::string> trace;
        std::size_t kept;
    } cases[] = {
        {"two frames in one arrival", {a + b},
         {"split 15 15", "length 3", "in 8", "length 2", "in 7"}, 0},
        {"three bytes are kept; no length yet", {a.substr(0, 3)}, {"split 3 3"}, 3},
        {"a 100-byte payload in two arrivals", {hundred.substr(0, 55), hundred.substr(55)},
         {"split 55 55", "length 100", "progress 55 100", "split 50 105", "length 100", "in 105"},
         0},
        {"128 128 and a frame: three units", {bytesOf({128, 128}) + a},
         {"split 10 10", "in 1", "in 1", "length 3", "in 8"}, 0},
        {"L = 0: the five header bytes", {plain(0)}, {"split 5 5", "length 0", "in 5"}, 0},
        {"a header split across arrivals", {a.substr(0, 2), a.substr(2, 4), a.substr(6)},
         {"split 2 2", "split 4 6", "length 3", "progress 6 3", "split 2 8", "length 3", "in 8"},
         0},
        {"128 after a partial frame is payload", {a.substr(0, 5), bytesOf({128, 128, 128})},
         {"split 5 5", "length 3", "progress 5 3", "split 3 8", "length 3", "in 8"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        for (const auto& chunk : c.arrivals) f.socket.arrive(chunk);
        EXPECT_EQ(f.events.trace, c.trace);
        EXPECT_EQ(f.framer().pending().size(), c.kept);
        EXPECT_TRUE(f.host.diagnostics.empty());
    }
}

TEST(FramingIn, UnitsAreHandedOnWhole) {
    Fixture f;
    const std::string a = frameOf(1, "abc"), b = frameOf(2, "");
    f.socket.arrive(bytesOf({128}) + a + b);
    EXPECT_EQ(f.events.units, (std::vector<std::string>{bytesOf({128}), a, b}));
}

TEST(FramingIn, AnyChunkingGivesTheSameUnits) {
    std::string stream;
    std::vector<std::string> units;
    for (std::size_t n : {0, 7, 1, 300, 2, 0, 40}) {
        units.push_back(plain(n));
        units.push_back(bytesOf({128}));
        stream += units[units.size() - 2] + units.back();
    }
    for (std::size_t size = 1; size <= 64; ++size) {
        SCOPED_TRACE(size);
        Fixture f;
        for (std::size_t at = 0; at < stream.size(); at += size) {
            f.socket.arrive(stream.substr(at, size));
        }
        EXPECT_EQ(f.events.units, units);
        EXPECT_TRUE(f.framer().pending().empty());
    }
}

// Long units are handed on from the receive buffer's own memory; what lies
// behind them, and what arrives while they are dispatched, must survive.
TEST(FramingIn, LongUnitsKeepTheBytesAroundThem) {
    const std::string big = plain(70000), small = plain(3), other = plain(90000);
    const std::string stream = small + big + small + other + bytesOf({128}) + small;
    const std::vector<std::string> units{small, big, small, other, bytesOf({128}), small};
    for (std::size_t size : {std::size_t{4096}, stream.size()}) {
        SCOPED_TRACE(size);
        Fixture f;
        std::size_t at = 0;
        // Each long unit's yield delivers the next chunk (a nested arrival).
        f.host.duringYield = [&] {
            if (at < stream.size()) {
                const std::string chunk = stream.substr(at, size);
                at += size;
                f.socket.arrive(chunk);
            }
            return true;
        };
        while (at < stream.size()) {
            const std::string chunk = stream.substr(at, size);
            at += size;
            f.socket.arrive(chunk);
        }
        ASSERT_EQ(f.events.units.size(), units.size());
        EXPECT_TRUE(f.events.units == units);
        EXPECT_TRUE(f.framer().pending().empty());
    }
}

TEST(FramingIn, ConsumedBytesDoNotPileUp) {
    Fixture f;
    const std::string frame = plain(92);  // 97 bytes
    std::string stream;
    while (stream.size() < 2 * 1024 * 1024) stream += frame;
    // 1000-byte chunks: nearly every chunk ends inside a frame.
    for (std::size_t at = 0; at < stream.size(); at += 1000) {
        f.socket.arrive(stream.substr(at, 1000));
        ASSERT_LT(f.framer().buffered(), 200u * 1024) << "at " << at;
    }
    EXPECT_EQ(f.events.units.size(), stream.size() / frame.size());
}

TEST(FramingIn, WebServersGetTheirBytesWhole) {
    struct Case {
        const char* what;
        std::int16_t mode;
        std::string host;
        std::vector<std::string> messages;
    } cases[] = {
        {"registration server", 1, "reg.test", {}},
        {"members server", 2, "members.test", {}},
        {"password change: the box comes first", 5, "members.test", {"o"}},
    };
    const std::string held = plain(3).substr(0, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.holdChatBytes(held);
        f.enterStep(c.mode);
        f.socket.forceConnected(c.host, 80);
        f.components().web.connectingTo(c.host);  // the host the control gave its Connect
        f.events.clear();
        f.socket.arrive(plain(3));
        EXPECT_TRUE(f.events.trace.empty()) << "no split event, no unit";
        EXPECT_EQ(f.framer().pending(), held);
        EXPECT_EQ(f.host.messages, c.messages);
    }
}

TEST(FramingIn, ModeFiveShowsTheBoxOnChatBytesToo) {
    Fixture f;
    f.enterStep(5);
    f.socket.arrive(plain(1));
    EXPECT_EQ(f.host.messages, std::vector<std::string>{"o"});
    EXPECT_EQ(f.events.units.size(), 1u);
}

// The dispatcher yields on a unit over 200 bytes; a chunk delivered inside
// that yield joins the pending bytes behind the unit's successor.
TEST(FramingIn, NestedArrivalKeepsStreamOrder) {
    Fixture f;
    const std::string big = plain(250), a = plain(4), b = plain(6), c = plain(2);
    std::size_t unitsInsideTheYield = 0;
    f.host.duringYield = [&] {
        f.socket.arrive(b + c.substr(0, 3));
        unitsInsideTheYield = f.events.units.size();
        return false;
    };
    f.socket.arrive(big + a);
    EXPECT_EQ(unitsInsideTheYield, 1u) << "nothing is dispatched inside the big unit's yield";
    EXPECT_EQ(f.events.units, (std::vector<std::string>{big, a, b}));
    EXPECT_EQ(f.events.trace,
              (std::vector<std::string>{"split 264 264", "length 250", "in 255",
                                        "split 14 23",  // its chunk, behind a's 9 bytes
                                        "length 4", "in 9", "length 6", "in 11"}));
    f.socket.arrive(c.substr(3));
    EXPECT_EQ(f.events.units.back(), c);
}

// The peer's close can be handled inside the big unit's yield, with whole
// units still pending behind it: each of them is raised before the session
// ends, and the partial unit at the tail goes with the session.
TEST(FramingIn, CloseInsideAYieldRaisesTheWholeUnitsFirst) {
    Fixture f;
    const std::string big = plain(250), a = plain(4), b = plain(6), c = plain(2);
    std::string statusAtClose;
    f.host.duringYield = [&] {
        f.socket.arrive(b + c.substr(0, 3));
        f.socket.dropByPeer();
        statusAtClose = f.bot.status();
        return false;
    };
    f.socket.arrive(big + a);
    EXPECT_NE(statusAtClose, "Socket Closed") << "the close waits for the units";
    EXPECT_EQ(f.events.units, (std::vector<std::string>{big, a, b}));
    EXPECT_EQ(f.bot.status(), "Socket Closed");
    EXPECT_TRUE((f.framer().buffered() == 0)) << "the partial unit went with the session";
    EXPECT_FALSE(f.closeDeferred());
}

TEST(FramingIn, FailingUnitDoesNotCostTheUnitsBehindIt) {
    Fixture f;
    // A kind 131 too short to hold a SID makes the handshake fail; the
    // kind 132 behind it in the same chunk still logs in.
    f.socket.arrive(frameOf(131, bytesOf({0, 0, 0, 0, 0, 1})) + frameOf(132, ""));
    ASSERT_EQ(f.host.diagnostics.size(), 1u);
    EXPECT_EQ(f.events.units.size(), 2u);
    EXPECT_TRUE(f.bot.Connected());
    EXPECT_EQ(f.socket.sent.size(), 1u) << "the identity";
    EXPECT_FALSE(f.framer().cutting());
}

TEST(FramingIn, DisconnectInsideAHandlerStopsTheCutting) {
    Fixture f;
    f.events.onCmdIn = [&](std::string_view) { f.bot.Disconnect(); };
    f.socket.arrive(plain(1) + plain(2) + plain(3));
    EXPECT_EQ(f.events.units.size(), 1u);
    EXPECT_TRUE((f.framer().buffered() == 0));
    EXPECT_FALSE(f.framer().cutting());
}

TEST(FramingIn, ConnectInsideAHandlerStartsTheNewStreamClean) {
    Fixture f;
    bool reconnected = false;
    f.events.onCmdIn = [&](std::string_view) {
        if (reconnected) return;
        reconnected = true;
        f.bot.Connect("other.test", 7001, "bob", "secret", "pw");
    };
    f.socket.arrive(plain(1) + plain(2).substr(0, 4));
    EXPECT_EQ(f.events.units.size(), 1u);
    f.socket.arrive(plain(3));
    EXPECT_EQ(f.events.units.back(), plain(3)) << "no stale bytes in front of it";
}

// cmdSplitin's totalbuffer stays readable for the whole call, though the
// handler ends the session or lets more bytes arrive while it runs.
TEST(FramingIn, TotalBufferOutlivesWhatItsHandlerDoes) {
    struct SplitinHandler : TraceEvents {
        std::function<void()> during;
        std::string seen;
        void cmdSplitin(Text spbuffer, Text totalbuffer) override {
            if (during) std::exchange(during, nullptr)();
            seen.assign(totalbuffer);
            TraceEvents::cmdSplitin(spbuffer, totalbuffer);
        }
    };
    const std::string partial = plain(2000).substr(0, 300);
    const std::string more(1000, 'm');
    const std::string z(40, 'z');
    struct Case {
        const char* what;
        std::function<void(Fixture&)> during;
        std::string pendingAfter;
    } cases[] = {
        {"Disconnect empties the buffer", [](Fixture& f) { f.bot.Disconnect(); }, ""},
        {"Connect starts a new stream",
         [](Fixture& f) { f.bot.Connect("other.test", 7001, "bob", "", "pw"); }, ""},
        {"a nested arrival grows the buffer", [&](Fixture& f) { f.socket.arrive(more); },
         partial + z + more},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SplitinHandler events;
        Fixture f;
        f.bot.setEvents(&events);
        f.socket.arrive(partial);
        events.during = [&] { c.during(f); };
        f.socket.arrive(z);
        EXPECT_EQ(events.seen, partial + z);
        EXPECT_TRUE(f.framer().pending() == c.pendingAfter);
        EXPECT_TRUE(f.host.diagnostics.empty());
    }
}

// A handler of cmdSplitgotLength that starts the stream afresh: the bytes
// that arrive then are cut from their own start, not read as the old header.
TEST(FramingIn, BytesAfterAResetInsideTheLengthEventAreCutFromTheirStart) {
    Fixture f;
    const std::string fresh = bytesOf({128}) + plain(1);
    f.events.onLength = [&] {
        f.bot.Connect("other.test", 7001, "bob", "secret", "pw");
        f.socket.arrive(fresh);
    };
    f.socket.arrive(plain(3));
    EXPECT_EQ(f.events.units, (std::vector<std::string>{bytesOf({128}), plain(1)}));
}
