// Reading a command by 1-based position: every read at every position of a
// short command, up to and past its end, against the rule that a read takes
// only the bytes the command holds and a number reads the bytes taken.
#include <gtest/gtest.h>

#include <string>

#include "codec/reader.h"

namespace {

using parleybot::codec::Reader;

// The rules written out directly: what "n bytes at p" takes.
std::string taken(const std::string& cmd, std::size_t p, std::size_t n) {
    if (p == 0 || p > cmd.size()) return {};
    return cmd.substr(p - 1, n);
}
std::int32_t number(const std::string& bytes) {
    std::int32_t v = 0;
    for (unsigned char c : bytes) v = v * 256 + c;
    return v;
}

TEST(Reader, EveryReadAtEveryPositionTakesOnlyWhatTheCommandHolds) {
    const std::string cmd = {'\x01', '\x02', '\xff', '\x00', '\x03', 'a', 'b', 'c'};
    const Reader in(cmd);
    for (std::size_t p = 0; p <= cmd.size() + 3; ++p) {
        for (std::size_t n = 0; n <= cmd.size() + 1; ++n) {
            EXPECT_EQ(in.bytes(p, n), taken(cmd, p, n)) << p << "/" << n;
        }
        EXPECT_EQ(in.from(p), taken(cmd, p, cmd.size())) << p;
        EXPECT_EQ(in.byte(p), number(taken(cmd, p, 1))) << p;
        EXPECT_EQ(in.u16(p), number(taken(cmd, p, 2))) << p;
        EXPECT_EQ(in.u24(p), number(taken(cmd, p, 3))) << p;
        const std::string text = taken(cmd, p + 2, static_cast<std::size_t>(number(taken(cmd, p, 2))));
        const auto field = in.text(p);
        EXPECT_EQ(field.text, text) << p;
        EXPECT_EQ(field.next, p + taken(cmd, p, 2).size() + text.size()) << p;
    }
}

}  // namespace
