// The reference server's unit cutting: lone 128 bytes, frames split across
// chunks, several frames per chunk, and the size limit against hostile
// lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/framer.h"
#include "fakes.h"

namespace parley::server::chat {
namespace {

using parleybot::testing::bytesOf;
using parleybot::testing::frameOf;

// Takes out all finished units after each chunk, so a frame that spans chunks has to survive in
// the framer between two feeds. Bytes of an unfinished frame produce no unit and stay in f.
std::vector<std::string> cut(Framer& f, const std::vector<std::string>& chunks) {
    std::vector<std::string> units;
    for (const auto& c : chunks) {
        f.feed(c);
        while (auto u = f.next()) units.push_back(*u);
    }
    return units;
}

struct CutCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> units;
};

class FramerCases : public ::testing::TestWithParam<CutCase> {};

TEST_P(FramerCases, CutsUnitsInStreamOrder) {
    Framer f;
    EXPECT_EQ(cut(f, GetParam().chunks), GetParam().units);
    // Holds for the incomplete row too: waiting for more bytes is not a failure.
    EXPECT_FALSE(f.failed());
}

// Eight bytes in all. The header_split row cuts after three, which falls inside the length field,
// so the length itself arrives in two parts.
const std::string kA = frameOf(129, "abc");
// The payload_split row cuts this one at 55, the five header bytes and half of the payload.
const std::string kB = frameOf(1, std::string(100, 'x'));
// Complete with its header alone; the frame behind it in the zero_length_frame row must not be
// taken for its payload.
const std::string kEmpty = frameOf(7, "");

INSTANTIATE_TEST_SUITE_P(
    Cases, FramerCases,
    ::testing::Values(
        CutCase{"two_frames_in_one_chunk", {kA + kB}, {kA, kB}},
        CutCase{"header_split", {kA.substr(0, 3), kA.substr(3)}, {kA}},
        CutCase{"payload_split", {kB.substr(0, 55), kB.substr(55)}, {kB}},
        CutCase{"byte_by_byte",
                [] {
                    std::vector<std::string> v;
                    for (char c : kA) v.emplace_back(1, c);
                    return v;
                }(),
                {kA}},
        CutCase{"lone_128s_then_frame", {bytesOf({128, 128}) + kA}, {"\x80", "\x80", kA}},
        CutCase{"zero_length_frame", {kEmpty + kA}, {kEmpty, kA}},
        CutCase{"incomplete_stays", {kA.substr(0, 4)}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Framer, RefusesAFrameAboveTheLimitWithoutWaitingForIt) {
    Framer f(1000);
    // Only the header is fed, since 3 * 256 + 233 = 1001 is enough to refuse the frame.
    f.feed(bytesOf({1, 0, 0, 3, 233}));  // 1001 bytes announced
    EXPECT_FALSE(f.next());
    EXPECT_TRUE(f.failed());
    EXPECT_EQ(f.buffered(), 0u);
    f.feed(std::string(2000, 'x'));  // nothing more is held
    EXPECT_EQ(f.buffered(), 0u);
}

TEST(Framer, AcceptsAFrameAtTheLimit) {
    Framer f(1000);
    // The limit applies to the payload: with its header this frame has 1005 bytes and must still
    // pass.
    std::string frame = frameOf(1, std::string(1000, 'y'));
    EXPECT_EQ(cut(f, {frame}), std::vector<std::string>{frame});
}

TEST(Framer, LongFrameInSmallChunksKeepsTheBufferBounded) {
    Framer f;
    std::string frame = frameOf(1, std::string(200000, 'z'));
    std::vector<std::string> units;
    // The frame has 200005 bytes, so it takes 196 feeds, and only the last one, of 325 bytes, can
    // complete it.
    for (std::size_t i = 0; i < frame.size(); i += 1024) {
        f.feed(std::string_view(frame).substr(i, 1024));
        while (auto u = f.next()) units.push_back(*u);
        EXPECT_LE(f.buffered(), frame.size());
    }
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0], frame);
    EXPECT_EQ(f.buffered(), 0u);
}

// The second stream ends in a lone 128, so the large frame is not the last unit cut and the room
// must be released in that case as well.
TEST(Framer, LetsGoOfTheRoomOfALargeFrameOnceItIsCut) {
    // An idle session must not keep the buffer its largest frame needed.
    for (const std::string& last : {frameOf(1, std::string(300000, 'z')),
                                     frameOf(1, std::string(300000, 'z')) + "\x80"}) {
        Framer f;
        f.feed(last);
        while (f.next()) {
        }
        EXPECT_EQ(f.buffered(), 0u);
        // An empty buffer can still own its memory, so the capacity is checked apart from the
        // bytes held.
        EXPECT_LE(f.capacity(), 4096u);
    }
}

}  // namespace
}  // namespace parley::server::chat
