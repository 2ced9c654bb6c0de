// SIDs, length-prefixed texts, the blank search record and file reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "codec/file.h"
#include "codec/sid.h"
#include "fakes.h"
#include "parleybot/errors.h"

using namespace parleybot;
using namespace parleybot::codec;
using parleybot::testing::bytesOf;

// Checks how SID numbers, SID bytes and SID texts turn into one another, then the length-prefixed
// texts, the blank record and the file reader, by comparing results with byte strings spelled out
// through bytesOf. The tests share no state. Inside the LastSidText test one object answers a
// whole list of questions, so their order matters there. The file test works in a temporary
// directory that it creates first and removes last.
TEST(SidText, JoinsTheFourNumbers) {
    EXPECT_EQ(sidText(sidNo{}), "0 0 0 0");
    EXPECT_EQ(sidText(sidNo{1, 0, 200, 7}), "1 0 200 7");
    EXPECT_EQ(sidText(sidNo{-1, 2, 3, 4}), "1 2 3 4");   // the first minus sign is dropped
    // A minus sign takes the place of the space before its number, so 1 and -2 meet as "1-2" with
    // no separator.
    EXPECT_EQ(sidText(sidNo{1, -2, 3, 4}), "1-2 3 4");
}

// Each text is that of the bytes asked for, whatever was asked before:
// the same bytes again, others, fewer of them, a prefix of the last ones.
TEST(LastSidText, GivesTheTextOfTheBytesAskedForEachTime) {
    struct Ask {
        std::string bytes;
        std::string text;
    };
    // Each row is chosen for what precedes it: the same bytes, a change in the last byte alone,
    // three bytes, then those three with a real 0 behind them, which must not be taken for the
    // shorter ask. The last row adds a fifth byte to the row before and must give the same text.
    const std::vector<Ask> asks = {
        {bytesOf({9, 9, 9, 9}), "9 9 9 9"},     {bytesOf({9, 9, 9, 9}), "9 9 9 9"},
        {bytesOf({9, 9, 9, 8}), "9 9 9 8"},     {bytesOf({0, 0, 0, 0}), "0 0 0 0"},
        {bytesOf({9, 9, 9}), "9 9 9"},          {bytesOf({9, 9, 9, 0}), "9 9 9 0"},
        {bytesOf({}), ""},                      {bytesOf({255, 128, 1, 0}), "255 128 1 0"},
        {bytesOf({255, 128, 1, 0, 7}), "255 128 1 0"},
    };
    // One object has to serve all rows; a new one for each would have nothing left over from the
    // ask before.
    LastSidText last;
    for (std::size_t i = 0; i < asks.size(); ++i) {
        EXPECT_EQ(last.of(asks[i].bytes), asks[i].text) << "ask " << i;
    }
}

TEST(SidSet, TakesTheFirstFourBytes) {
    EXPECT_EQ(sidSet(bytesOf({1, 2, 3, 4, 99})), (sidNo{1, 2, 3, 4}));
    EXPECT_EQ(sidText(sidSet(bytesOf({1, 2, 3, 4}))), "1 2 3 4");
    // 255 and 128 must come back as positive numbers, so the bytes are read as unsigned even where
    // char is signed.
    EXPECT_EQ(sidSet(bytesOf({255, 128, 0, 1})), (sidNo{255, 128, 0, 1}));
    EXPECT_THROW(sidSet(bytesOf({1, 2, 3})), InvalidArgument);
    EXPECT_EQ(sidFromText("9 8 7 6"), (sidNo{9, 8, 7, 6}));
    EXPECT_EQ(sidBytes(sidNo{9, 8, 7, 6}), bytesOf({9, 8, 7, 6}));
    EXPECT_THROW(sidBytes(sidNo{300, 0, 0, 0}), InvalidArgument);
    EXPECT_EQ(sidTextOfBytes(bytesOf({10, 0, 0, 1, 5})), "10 0 0 1");
}

TEST(VpString, WritesOneOrTwoLengthBytes) {
    std::string t300(300, 'x');
    // Form 1 writes one length byte and form 2 writes two, high byte first: 300 is 1 * 256 + 44,
    // hence 1 44. Forms 0 and 3 give nothing at all. The drop flag matters for an empty text,
    // which otherwise still gets its zero length.
    struct Case { std::int16_t form; std::string txt; bool drop; std::string out; } cases[] = {
        {1, "abc", false, bytesOf({3}) + "abc"},
        {2, "abc", false, bytesOf({0, 3}) + "abc"},
        {2, t300, false, bytesOf({1, 44}) + t300},
        {1, "", true, ""},
        {2, "", true, ""},
        {1, "", false, bytesOf({0})},
        {2, "", false, bytesOf({0, 0})},
        {3, "abc", false, ""},
        {0, "", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vpString(c.form, c.txt, c.drop), c.out) << c.form << c.txt.size();
    EXPECT_THROW(vpString(1, std::string(256, 'a')), InvalidArgument);
    EXPECT_EQ(vpString(1, std::string(255, 'a')).size(), 256u);
    EXPECT_THROW(vpString(2, std::string(65536, 'a')), InvalidArgument);
}

TEST(BlankLocatedUser, HasZeroSidsAndNothingElse) {
    LocatedUser u = blankLocatedUser();
    EXPECT_EQ(u.sID, "0 0 0 0");
    EXPECT_EQ(u.parentSid, "0 0 0 0");
    LocatedUser expected;
    expected.sID = expected.parentSid = "0 0 0 0";
    EXPECT_EQ(u, expected);
}

TEST(ReadFileBytes, ReadsWholeFilesAndNothingForMissingOnes) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("parleybot-file-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string content;
    // 315 steps of 7 pass through all 256 byte values, because 7 and 256 share no factor, so zero
    // bytes and line ends are in the content too.
    for (int i = 0; i < 315; ++i) content.push_back(static_cast<char>(i * 7));
    std::ofstream(dir / "a.gif", std::ios::binary) << content;
    std::ofstream(dir / "empty.gif", std::ios::binary);

    EXPECT_EQ(readFileBytes((dir / "a.gif").string(), 65535), content);
    EXPECT_EQ(readFileBytes((dir / "empty.gif").string(), 65535), "");
    EXPECT_EQ(readFileBytes((dir / "missing.gif").string(), 65535), "");
    EXPECT_EQ(readFileBytes("", 65535), "");
    EXPECT_EQ(readFileBytes(dir.string(), 65535), "");  // a directory is no file
    std::filesystem::permissions(dir / "a.gif", std::filesystem::perms::none);
    if (::geteuid() != 0) {  // root reads any file
        EXPECT_THROW(readFileBytes((dir / "a.gif").string(), 65535), InvalidArgument);  // exists, unreadable
    }
    fs::remove_all(dir);
}
