// Cutting stdin into request lines of bounded length: whole lines come out
// as they were, an overlong one is reported once and never held, and what
// follows it is read as usual.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parleybot/line_splitter.h"

using parleybot::cli::LineSplitter;

namespace {

constexpr std::size_t kLimit = 8;
const std::string kOverlong = "<overlong>";

struct Collected {
    std::vector<std::string> pieces;
    std::size_t mostHeld = 0;
};

// Feeds `chunks` in turn, then ends the input.
Collected split(const std::vector<std::string>& chunks) {
    Collected c;
    LineSplitter s(kLimit, [&](LineSplitter::Piece p) {
        c.pieces.push_back(p.overlong ? kOverlong : p.text);
    });
    for (const auto& chunk : chunks) {
        s.feed(chunk);
        c.mostHeld = std::max(c.mostHeld, s.held());
    }
    s.finish();
    return c;
}

}  // namespace

TEST(LineSplitter, CutsLinesAndReportsEachOverlongOneOnce) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        Lines pieces;
    };
    const std::string big(100'000, 'x');
    const Case cases[] = {
        {"lines in one chunk", {"a\nbb\n\nccc\n"}, {"a", "bb", "", "ccc"}},
        {"a line cut across chunks", {"ab", "cd", "\nef\n"}, {"abcd", "ef"}},
        {"a CR LF ending", {"abc\r\n"}, {"abc"}},
        {"exactly the limit, with its CR", {"12345678\r\n"}, {"12345678"}},
        {"exactly the limit", {"12345678\n"}, {"12345678"}},
        {"one byte over the limit", {"123456789\nok\n"}, {kOverlong, "ok"}},
        {"one byte over, with a CR", {"123456789\r\nok\n"}, {kOverlong, "ok"}},
        {"a huge line in one chunk", {big + "\nnext\n"}, {kOverlong, "next"}},
        {"a huge line in many chunks", {big, big, big, "x\nnext\n"}, {kOverlong, "next"}},
        {"a huge last line without a newline", {"ok\n", big}, {"ok", kOverlong}},
        {"a last line without a newline", {"ok\nend"}, {"ok", "end"}},
        {"two overlong lines in a row", {big + "\n" + big + "\nok\n"}, {kOverlong, kOverlong, "ok"}},
    };
    for (const auto& c : cases) {
        const Collected got = split(c.chunks);
        EXPECT_EQ(got.pieces, c.pieces) << c.what;
        EXPECT_LE(got.mostHeld, kLimit + 1) << c.what;
    }
}
