// Decimal byte notation and the integer codecs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codec/notation.h"
#include "fakes.h"
#include "parleybot/errors.h"

using namespace parleybot;
using namespace parleybot::codec;
using parleybot::testing::bytesOf;
using parleybot::testing::FakeHost;

TEST(AsctoHex, RendersEachByteWithItsLeadingSpace) {
    EXPECT_EQ(AsctoHex(""), "");
    EXPECT_EQ(AsctoHex(bytesOf({0})), " 0");
    EXPECT_EQ(AsctoHex(bytesOf({129, 0, 65})), " 129 0 65");
    EXPECT_EQ(AsctoHex(bytesOf({255, 9, 10, 99, 100})), " 255 9 10 99 100");
}

TEST(AsctoHex, YieldsOncePerByteOnlyAbove200Bytes) {
    struct Case { std::size_t size; std::size_t yields; } cases[] = {{0, 0}, {200, 0}, {201, 201}, {1000, 1000}};
    for (auto c : cases) {
        FakeHost host;
        AsctoHex(std::string(c.size, 'a'), &host);
        EXPECT_EQ(host.yields, c.yields) << c.size;
    }
}

TEST(Vpdata, ReadsOnePiecePerSpace) {
    struct Case { const char* in; std::string out; } cases[] = {
        {"", bytesOf({0})},
        {"0", bytesOf({0})},
        {"255", bytesOf({255})},
        {" 5", bytesOf({0, 5})},
        {"5 ", bytesOf({5, 0})},
        {"7  8", bytesOf({7, 0, 8})},
        {"12abc", bytesOf({12})},
        {"129 0 15", bytesOf({129, 0, 15})},
        {" 1 0 5", bytesOf({0, 1, 0, 5})},
        {"abc", bytesOf({0})},
        {"+7", bytesOf({7})},
        {"-0", bytesOf({0})},
        {"2.5", bytesOf({2})},     // halves to even
        {"3.5", bytesOf({4})},
        {"2.51", bytesOf({3})},
        {"254.5", bytesOf({254})},
        {"0.4", bytesOf({0})},
        {"-0.4", bytesOf({0})},
        {".6", bytesOf({1})},
        {"1e400", bytesOf({1})},   // no exponent: what follows the number is ignored
        {"0-3", bytesOf({0})},     // Base256 of a negative reads as one zero byte
    };
    for (const auto& c : cases) EXPECT_EQ(Vpdata(c.in), c.out) << '"' << c.in << '"';
}

TEST(Vpdata, RejectsValuesOutsideAByte) {
    for (const char* in : {"256", "-1", "1 2 300", "255.5", "-0.6", "2147483647"}) {
        EXPECT_THROW(Vpdata(in), InvalidArgument) << in;
    }
    const std::string huge(400, '9');
    for (const std::string& in : {std::string("2147483648"), std::string("-2147483649"),
                                  std::string("99999999999999999999"), std::string("4294967296 1"),
                                  huge}) {
        EXPECT_THROW(Vpdata(in), Overflow) << in.substr(0, 20);
    }
}

TEST(Vpdata, NeverReadsPastItsInput) {
    // A view into a larger buffer: the digits after the view must not count.
    std::string buffer = "12345";
    EXPECT_EQ(Vpdata(std::string_view(buffer).substr(0, 2)), bytesOf({12}));
    EXPECT_EQ(Vpdata(std::string_view(buffer).substr(0, 0)), bytesOf({0}));
}

TEST(Vpdata, InvertsAsctoHex) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    EXPECT_EQ(Vpdata(AsctoHex(all)), std::string(1, '\0') + all);
    EXPECT_EQ(Vpdata(AsctoHex(all).substr(1)), all);
}

TEST(Notation, EveryByteValueBothWays) {
    for (int v = 0; v < 256; ++v) {
        const std::string byte(1, static_cast<char>(v));
        const std::string digits = std::to_string(v);
        EXPECT_EQ(AsctoHex(byte), " " + digits) << v;
        EXPECT_EQ(plainNotation(byte), digits) << v;
        EXPECT_EQ(Vpdata(digits), byte) << v;
        EXPECT_EQ(Vpdata(digits + " " + digits), byte + byte) << v;
        // Leading zeros and a fourth digit still read as the number.
        EXPECT_EQ(Vpdata("0" + digits + " 7"), byte + bytesOf({7})) << v;
    }
}

// The notation of n bytes (value i * 37 + n mod 256 at i), for sizes that
// put every kind of piece at every place of a long text.
std::string sampleBytes(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>((i * 37 + n) & 0xFF));
    return bytes;
}

TEST(Notation, LongTextsOfEverySizeReadBack) {
    for (std::size_t n = 0; n < 300; ++n) {
        const std::string bytes = sampleBytes(n);
        EXPECT_EQ(Vpdata(plainNotation(bytes)), n == 0 ? bytesOf({0}) : bytes) << n;
        EXPECT_EQ(AsctoHex(bytes), n == 0 ? "" : " " + plainNotation(bytes)) << n;
    }
    // Texts long enough that spaces are counted over many runs of 4,080
    // characters, and the sizes of numbers over runs of 2,032 bytes, ending
    // at every place of a run; the rendering is checked against one number
    // written at a time.
    const auto onePerByte = [](const std::string& bytes) {
        std::string text;
        for (unsigned char c : bytes) text += " " + std::to_string(c);
        return text;
    };
    for (std::size_t n : {2031u, 2032u, 2033u, 4064u, 4065u}) {
        EXPECT_EQ(AsctoHex(sampleBytes(n)), onePerByte(sampleBytes(n))) << n;
    }
    for (std::size_t n = 5000; n < 5020; ++n) {
        const std::string bytes = sampleBytes(n);
        EXPECT_EQ(Vpdata(plainNotation(bytes)), bytes) << n;
        EXPECT_EQ(AsctoHex(bytes), onePerByte(bytes)) << n;
    }
    const std::string large = sampleBytes(70000);
    EXPECT_EQ(Vpdata(plainNotation(large)), large);
    EXPECT_EQ(AsctoHex(large), onePerByte(large));
}

TEST(Vpdata, OddPiecesAnywhereInALongText) {
    // One piece of another shape placed at every position of a text of 120
    // plain pieces: it reads as it reads alone, and every other piece too.
    struct Case { const char* piece; int value; } cases[] = {
        {"", 0},   {"2.5", 2}, {"3.5", 4}, {"+7", 7},     {"-0", 0},    {"0255", 255},
        {"00012", 12}, {"12abc", 12}, {"abc", 0}, {"9\xff", 9}, {".6", 1}, {"007", 7},
    };
    const std::string plain = sampleBytes(120);
    for (const auto& c : cases) {
        for (std::size_t at = 0; at < plain.size(); ++at) {
            std::string text;
            for (std::size_t i = 0; i < plain.size(); ++i) {
                if (i) text += ' ';
                text += i == at ? std::string(c.piece) : std::to_string(static_cast<unsigned char>(plain[i]));
            }
            std::string expected = plain;
            expected[at] = static_cast<char>(c.value);
            ASSERT_EQ(Vpdata(text), expected) << c.piece << " at " << at;
        }
    }
}

TEST(Vpdata, TextsOfDigitsAndSpacesReadOnePieceAtATime) {
    // Long texts of digits and spaces only, whose pieces mix the shapes the
    // reader takes in blocks (one to three digits) with those it leaves to
    // the general reading (empty pieces, runs of them, leading zeros, four
    // digits), each read against the pieces parsed one by one.
    const char* shapes[] = {"7", "42", "255", "100", "0", "", "", "007", "0042", "0000", "19", "3"};
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 300; ++round) {
        const std::size_t pieces = 20 + next() % 400;
        const std::size_t variety = 5 + static_cast<std::size_t>(round % 8);  // some texts all short pieces
        std::string text, expected;
        for (std::size_t i = 0; i < pieces; ++i) {
            const std::string piece = shapes[next() % variety];
            if (i) text += ' ';
            text += piece;
            expected += static_cast<char>(piece.empty() ? 0 : std::stoi(piece));
        }
        ASSERT_EQ(Vpdata(text), expected) << text;
    }
}

TEST(Vpdata, AFailingPieceAnywhereFailsTheText) {
    const std::string plain = plainNotation(sampleBytes(100));
    for (const std::string bad : {"256", "999", "1000", "0256", "2560"}) {
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            if (at < plain.size() && plain[at] != ' ') continue;
            std::string text = plain;
            text.insert(at, at == 0 ? bad + " " : " " + bad);
            EXPECT_THROW(Vpdata(text), InvalidArgument) << bad << " at " << at;
            std::string appended = "ab";
            EXPECT_THROW(appendVpdata(appended, text), InvalidArgument) << bad << " at " << at;
        }
    }
}

TEST(Base10, ReadsUpToThreeBytesBigEndian) {
    EXPECT_EQ(base10(""), 0);
    EXPECT_EQ(base10(bytesOf({200})), 200);
    EXPECT_EQ(base10(bytesOf({0, 1})), 1);
    EXPECT_EQ(base10(bytesOf({1, 2, 3})), 66051);
    EXPECT_EQ(base10(bytesOf({255, 255, 255, 9})), 16777215);
}

TEST(Base256, WritesHighAndLowNumbers) {
    struct Case { std::int32_t in; const char* two; const char* three; } cases[] = {
        {5, " 0 5", " 0 0 5"},           {255, " 0 255", " 0 0 255"},
        {256, " 1 0", " 0 1 0"},         {300, " 1 44", " 0 1 44"},
        {65535, " 255 255", " 0 255 255"}, {65536, " 256 0", " 1 0 0"},
        {70000, " 273 112", " 1 17 112"}, {-3, " 0-3", " 0 0-3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base256(c.in), c.two) << c.in;
        EXPECT_EQ(Base256256(c.in), c.three) << c.in;
    }
    EXPECT_THROW(Vpdata(Base256(65536).substr(1)), InvalidArgument);
}

TEST(Base256Char, GivesOneByteOfTheBigEndianForm) {
    struct Case { std::int32_t nm; std::int16_t part; std::string out; } cases[] = {
        {7, 0, bytesOf({0})},   {7, 1, bytesOf({0})},     {7, 2, bytesOf({7})},
        {7, 9, bytesOf({7})},   {300, 9, ""},             {300, 0, bytesOf({0})},
        {300, 1, bytesOf({1})}, {300, 2, bytesOf({44})},  {70000, 0, bytesOf({1})},
        {70000, 1, bytesOf({17})}, {70000, 2, bytesOf({112})}, {-5, 0, bytesOf({0})},
    };
    for (const auto& c : cases) EXPECT_EQ(Base256Char(c.nm, c.part), c.out) << c.nm << "/" << c.part;
    EXPECT_THROW(Base256Char(-5, 2), InvalidArgument);
    EXPECT_THROW(Base256Char(16777216, 0), InvalidArgument);
    EXPECT_EQ(Base256Char(16777216, 1), bytesOf({0}));
}

TEST(Hextobyte, DecodesUpperCasePairsOnly) {
    struct Case { const char* in; std::string out; } cases[] = {
        {"", bytesOf({0})},    {"ff", bytesOf({0})}, {"FF", bytesOf({255})},
        {"4", bytesOf({0})},   {"0A1f47", bytesOf({10, 71})}, {"00", bytesOf({0})},
        {"474946", "GIF"},     {"0A4", bytesOf({10})},  {"ZZ10", bytesOf({16})},
    };
    for (const auto& c : cases) EXPECT_EQ(hextobyte(c.in), c.out) << c.in;
}

TEST(SignedDecimal, SpaceForNonNegativeMinusForNegative) {
    EXPECT_EQ(signedDecimal(5), " 5");
    EXPECT_EQ(signedDecimal(0), " 0");
    EXPECT_EQ(signedDecimal(-5), "-5");
    EXPECT_EQ(signedDecimal(-2147483648LL), "-2147483648");
}

TEST(VpdataSize, CountsWhatVpdataGivesAndFailsWhereItFails) {
    for (const char* in : {"", "0", " 5", "5 ", "7  8", "12abc", "129 0 15", "2.5 3.5", "\x01\x00\x04wave",
                           "big wave", "  "}) {
        EXPECT_EQ(vpdataSize(in), Vpdata(in).size()) << '"' << in << '"';
    }
    for (const char* in : {"256", "1 -1", "1 2 300", "wave 255.5"}) {
        EXPECT_THROW(vpdataSize(in), InvalidArgument) << in;
    }
    EXPECT_THROW(vpdataSize("7 2147483648"), Overflow);
}

// Four bytes (SIDs, addresses) take a path of their own: every mix of one,
// two and three digits at every place, against one number at a time; written
// into a field too, whatever it held before (nothing, a longer text, the
// text before, one on the heap).
TEST(Notation, FourBytesInEveryMixOfWidths) {
    const int widths[] = {0, 7, 10, 99, 100, 255};
    std::string reused, reusedOnHeap(40, 'x');
    for (int a : widths)
        for (int b : widths)
            for (int c : widths)
                for (int d : widths) {
                    const std::string bytes = bytesOf({a, b, c, d});
                    const std::string expected = std::to_string(a) + " " + std::to_string(b) + " " +
                                                 std::to_string(c) + " " + std::to_string(d);
                    EXPECT_EQ(plainNotation(bytes), expected);
                    const auto* four = reinterpret_cast<const unsigned char*>(bytes.data());
                    std::string fresh, longer(20, '#');
                    for (std::string* field : {&fresh, &longer, &reused, &reusedOnHeap}) {
                        assignFourPlain(*field, four);
                        EXPECT_EQ(*field, expected);
                        EXPECT_EQ(field->c_str()[field->size()], '\0');
                    }
                }
}
