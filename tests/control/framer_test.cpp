// The framer on its own, with a sink of the test's: what it holds, a push
// from inside the sink, a restart from inside the sink.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control/framer.h"
#include "fakes.h"

using namespace parleybot;
using parleybot::testing::bytesOf;
using parleybot::testing::frameOf;

namespace {

struct Sink : control::FramerSink {
    control::Framer framer;
    std::vector<std::string> units;
    std::vector<std::string> splits;
    std::function<void()> onUnit;

    bool split(const Event& event) override {
        splits.emplace_back(nameOf(event));
        return true;
    }
    void unit(std::string_view bytes) override {
        units.emplace_back(bytes);
        if (auto step = std::exchange(onUnit, nullptr)) step();
    }
    void push(std::string_view bytes) { framer.push(bytes, *this); }
};

}  // namespace

TEST(Framer, HoldsOnlyTheIncompleteTail) {
    Sink s;
    const std::string a = frameOf(1, "abc"), b = frameOf(2, "defgh");
    s.push(a + bytesOf({128}) + b.substr(0, 4));
    EXPECT_EQ(s.units, (std::vector<std::string>{a, bytesOf({128})}));
    EXPECT_EQ(s.framer.pending(), b.substr(0, 4));
    s.push(b.substr(4));
    EXPECT_EQ(s.units.back(), b);
    EXPECT_TRUE(s.framer.pending().empty());
    EXPECT_EQ(s.splits.front(), "cmdSplitin");
}

TEST(Framer, APushFromTheSinkIsCutInStreamOrder) {
    Sink s;
    const std::string a = frameOf(1, "a"), b = frameOf(2, "b"), c = frameOf(3, "c");
    s.onUnit = [&] { s.push(c); };  // arrives while b is still to be cut
    s.push(a + b);
    EXPECT_EQ(s.units, (std::vector<std::string>{a, b, c}));
    EXPECT_FALSE(s.framer.cutting());
}

TEST(Framer, ARestartFromTheSinkDropsWhatWasBeingCut) {
    Sink s;
    const std::string a = frameOf(1, "a"), b = frameOf(2, "b"), c = frameOf(3, "c");
    s.onUnit = [&] {
        s.framer.restart();
        s.push(c);  // the new stream's first bytes
    };
    s.push(a + b + b.substr(0, 2));
    EXPECT_EQ(s.units, (std::vector<std::string>{a, c}));
    EXPECT_TRUE(s.framer.pending().empty());
    EXPECT_EQ(s.framer.buffered(), 0u);
}
