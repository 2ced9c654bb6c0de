// The composer gives exactly the bytes that the notation rules give for the
// same command written as one notation text.
#include <gtest/gtest.h>

#include "codec/composer.h"
#include "codec/notation.h"
#include "codec/sid.h"
#include "fakes.h"
#include "parleybot/errors.h"

using namespace parleybot;
using namespace parleybot::codec;

namespace {

// The notation-text way: fragments joined by single spaces, caller texts in
// their seams, then Vpdata over the whole.
std::string viaNotation(std::string_view callerText) {
    return Vpdata("129 0 0 0 0 0 15 " + std::string(callerText) + " 1 0");
}

std::string viaComposer(std::string_view callerText) {
    return Command().bytes({0, 15}).notation(callerText).bytes({1, 0}).take();
}

}  // namespace

TEST(Composer, CallerNotationTextsMatchTheNotationRules) {
    const char* texts[] = {
        "1 2 3 4",   " 1 2 3 4", "1 2 3 4 ", "1 2  3 4", "",   " ",  "  ",
        "7",         "0 0 0 0",  "1 0 3",    "x y",      "12abc 3", " 5 ", "255 255",
    };
    for (const char* t : texts) EXPECT_EQ(viaComposer(t), viaNotation(t)) << '"' << t << '"';
}

TEST(Composer, CallerNotationErrorsAreThoseOfTheReader) {
    EXPECT_THROW(viaComposer("1 2 300 4"), InvalidArgument);
    EXPECT_THROW(viaComposer("99999999999"), Overflow);
}

TEST(Composer, NumbersMatchTheWriters) {
    struct Case { std::int32_t v; } cases[] = {{0}, {5}, {255}, {256}, {300}, {65535}};
    for (auto c : cases) {
        std::string expected = Vpdata("129 0 0 0 0" + Base256(c.v) + Base256256(c.v));
        EXPECT_EQ(Command().u16(c.v).u24(c.v).take(), expected) << c.v;
    }
    EXPECT_THROW(Command().u16(65536), InvalidArgument);
    EXPECT_THROW(Command().u24(16777216), InvalidArgument);
    // Integer fields holding 16-bit wire values carry their two's complement.
    EXPECT_EQ(Command().u16(-1).take().substr(5), std::string("\xFF\xFF", 2));
}

TEST(Composer, SidsTextsAndRoomCounter) {
    Command c;
    c.sid(sidNo{1, 2, 3, 4}).lp16("hi").roomCounter(300).text(std::string("\0z", 2));
    EXPECT_EQ(c.bytes(), Vpdata("129 0 0 0 0 1 2 3 4 0 2") + "hi" + Vpdata("0 1 44") +
                             std::string("\0z", 2));
}

TEST(Composer, TextsRenderedThroughNotationYieldLikeAsctoHex) {
    parleybot::testing::FakeHost host;
    Command().textViaNotation(std::string(200, 'a'), host);
    EXPECT_EQ(host.yields, 0u);
    Command().lp16ViaNotation(std::string(201, 'a'), host);
    EXPECT_EQ(host.yields, 201u);
}

// Commands share buffers on a thread: one composed while another is alive,
// one that outgrows its room, one that follows a longer one, and one that
// reads notation in the middle each hold exactly their own bytes.
TEST(Composer, EachCommandHoldsOnlyItsOwnBytes) {
    const std::string header("\x81\0\0\0\0", 5);
    const std::string longText(5000, 'L');
    {
        Command outer;
        outer.bytes({1, 2});
        {
            Command inner;
            inner.text(std::string(100, 'x'));
            EXPECT_EQ(inner.bytes(), header + std::string(100, 'x'));
        }
        outer.byte(3);
        EXPECT_EQ(outer.bytes(), header + "\x01\x02\x03");
    }
    {
        Command grown;
        grown.byte(7).text(longText).byte(8);
        EXPECT_EQ(grown.bytes(), header + "\x07" + longText + "\x08");
    }
    {
        Command shorter;
        shorter.byte(9);
        EXPECT_EQ(shorter.take(), header + "\x09");
    }
    Command mixed;
    mixed.byte(1).notation("2 3").text(std::string(300, 'y')).byte(4);
    EXPECT_EQ(mixed.bytes(), header + "\x01\x02\x03" + std::string(300, 'y') + "\x04");
    EXPECT_EQ(mixed.body(), mixed.bytes().substr(5));
}
