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
    bool textsSeen = true;
    bool heard = true;

    bool splitTextsSeen() const override { return textsSeen; }
    bool splitsHeard() const override { return heard; }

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

// Frames a and b pushed (the first `held` bytes of a on their own first),
// and a frame c pushed from the sink at the first unit: after a restart of
// the stream there, or as more of the same stream.
struct InsideTheCut {
    bool textsSeen = true;
    std::size_t held = 0;
    bool restart = false;
};

Sink cutWithAPushFromTheSink(const InsideTheCut& how) {
    Sink s;
    s.textsSeen = how.textsSeen;
    const std::string a = frameOf(1, "a"), b = frameOf(2, "b"), c = frameOf(3, "c");
    if (how.held != 0) s.push(a.substr(0, how.held));
    s.onUnit = [&s, &c, restart = how.restart] {
        if (restart) s.framer.restart();
        s.push(c);  // while b is still to be cut, or the new stream's first bytes
    };
    // Two bytes of b again behind it: an incomplete frame a restart must drop.
    s.push(a.substr(how.held) + b + (how.restart ? b.substr(0, 2) : ""));
    return s;
}

TEST(Framer, APushOrARestartFromTheSink) {
    const std::string a = frameOf(1, "a"), b = frameOf(2, "b"), c = frameOf(3, "c");
    for (const bool textsSeen : {true, false}) {
        for (const std::size_t held : {std::size_t{0}, std::size_t{3}}) {
            SCOPED_TRACE(::testing::Message() << "texts seen " << textsSeen << ", held " << held);
            const Sink pushed = cutWithAPushFromTheSink({textsSeen, held, false});
            EXPECT_EQ(pushed.units, (std::vector<std::string>{a, b, c}));  // stream order
            EXPECT_FALSE(pushed.framer.cutting());
            EXPECT_TRUE(pushed.framer.pending().empty());
            const Sink restarted = cutWithAPushFromTheSink({textsSeen, held, true});
            EXPECT_EQ(restarted.units, (std::vector<std::string>{a, c}));  // b was dropped
            EXPECT_TRUE(restarted.framer.pending().empty());
            EXPECT_EQ(restarted.framer.buffered(), 0u);
        }
    }
}

// Without anyone to see the split events' texts, a chunk that completes the
// pending frame is not appended whole behind it; what is cut stays the same.
namespace {

std::string mixedStream() {
    std::string stream;
    for (int i = 0; i < 40; ++i) {
        stream += frameOf(i, std::string(static_cast<std::size_t>(i % 7) * 3, 'x'));
        if (i % 5 == 0) stream += bytesOf({128});
    }
    return stream;
}

// The stream pushed in chunks to a sink that sees the split events' texts
// or not, and hears the split events at all or not.
Sink cutInChunks(const std::string& stream, std::size_t chunk, bool textsSeen, bool heard = true) {
    Sink s;
    s.textsSeen = textsSeen;
    s.heard = heard;
    for (std::size_t at = 0; at < stream.size(); at += chunk)
        s.push(std::string_view(stream).substr(at, chunk));
    return s;
}

}  // namespace

TEST(Framer, UnseenSplitTextsCutTheSameUnitsAndEvents) {
    const std::string stream = mixedStream();
    for (std::size_t chunk : {1u, 2u, 4u, 5u, 6u, 7u, 13u, 64u, 1000u}) {
        SCOPED_TRACE(chunk);
        const Sink seen = cutInChunks(stream, chunk, true);
        const Sink unseen = cutInChunks(stream, chunk, false);
        EXPECT_EQ(unseen.units, seen.units);
        EXPECT_EQ(unseen.splits, seen.splits);
        EXPECT_EQ(unseen.framer.pending(), seen.framer.pending());
    }
}

TEST(Framer, UnseenSplitTextsLeaveTheCompletingChunkWhereItLies) {
    Sink s;
    s.textsSeen = false;
    const std::string b = frameOf(2, "defgh"), tail = frameOf(3, "ijk");
    std::string chunk = b.substr(4);
    while (chunk.size() < 256 * 1024) chunk += frameOf(1, "abc");
    chunk += tail.substr(0, 3);
    s.push(b.substr(0, 4));
    s.push(chunk);
    EXPECT_EQ(s.units.front(), b);
    EXPECT_EQ(s.framer.pending(), tail.substr(0, 3));
    EXPECT_LT(s.framer.capacity(), 1024u);  // only the frame it completed was ever held
}


// With nobody to hear the split events they are not raised, and chunks that
// only lengthen a long pending frame are appended and nothing more; what is
// cut stays the same, long frames (held apart from their chunks' page
// offset) and the frames around them included.
namespace {

std::string longFramesStream() {
    std::string stream;
    for (std::size_t size : {70u * 1024, 5u, 300u * 1024, 64u * 1024 - 5, 1u, 200u * 1024}) {
        std::string payload(size, 'y');
        for (std::size_t i = 0; i < payload.size(); i += 97) payload[i] = static_cast<char>(i);
        stream += frameOf(static_cast<int>(size % 200), payload) + bytesOf({128}) + frameOf(7, "abc");
    }
    return stream + frameOf(9, std::string(100 * 1024, 'z')).substr(0, 80 * 1024);
}

}  // namespace

TEST(Framer, UnheardSplitEventsAreNotRaisedAndCutTheSameUnits) {
    const std::string stream = longFramesStream();
    for (std::size_t chunk : {1000u, 1024u, 4096u, 65536u, 100000u}) {
        SCOPED_TRACE(chunk);
        const Sink heard = cutInChunks(stream, chunk, true, true);
        const Sink unheard = cutInChunks(stream, chunk, false, false);
        EXPECT_EQ(heard.units.size(), 18u);
        EXPECT_EQ(unheard.units, heard.units);
        EXPECT_EQ(unheard.framer.pending(), heard.framer.pending());
        EXPECT_EQ(unheard.framer.pending().size(), 80u * 1024);
        EXPECT_FALSE(heard.splits.empty());
        EXPECT_TRUE(unheard.splits.empty());
    }
}

TEST(Framer, ALongFrameHeldApartIsGivenBackOnRestart) {
    Sink s;
    s.heard = false;
    const std::string stream = longFramesStream();
    for (std::size_t at = 0; at < stream.size(); at += 1024) s.push(std::string_view(stream).substr(at, 1024));
    s.framer.restart();
    EXPECT_EQ(s.framer.buffered(), 0u);
    EXPECT_EQ(s.framer.capacity(), std::string().capacity());
}
