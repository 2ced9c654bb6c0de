// The two plain block readers, each where this machine has what it needs:
// on every plain block of texts of many shapes, what a reader gives (when it
// does not hand the block back) is the bytes of the pieces that end in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/notation.h"
#include "codec/plain_block_reader.h"

namespace parleybot::codec {
namespace {

using Reader = int (*)(const char*, std::uint64_t, std::uint64_t, char*);

std::uint64_t spacesOf(const char* at) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) mask |= std::uint64_t{at[i] == ' '} << i;
    return mask;
}

// Texts of digits and spaces: pieces of one to three digits, with some
// shapes the readers hand back (empty pieces, four digits, 256 and more).
std::vector<std::string> sampleTexts() {
    const char* shapes[] = {"7", "42", "255", "100", "0", "19", "3", "", "0042", "999", "256"};
    std::uint32_t seed = 99;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    std::vector<std::string> texts;
    for (int round = 0; round < 200; ++round) {
        const std::size_t variety = round < 100 ? 7 : 7 + static_cast<std::size_t>(round % 5);
        std::string text;
        for (std::size_t i = 0; i < 300; ++i) text += (i ? " " : "") + std::string(shapes[next() % variety]);
        texts.push_back(text);
    }
    return texts;
}

// The byte of every piece whose ending space lies in [from, from + 64).
std::string bytesEndingIn(const std::string& text, std::size_t from) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < from + 64; ++i) {
        if (text[i] != ' ') continue;
        if (i >= from) {
            const std::string piece = text.substr(start, i - start);
            out += static_cast<char>(piece.empty() ? 0 : std::stoi(piece));
        }
        start = i + 1;
    }
    return out;
}

TEST(PlainBlockReader, EachReaderGivesThePiecesThatEndInTheBlock) {
    struct Case {
        const char* name;
        bool available;
        Reader read;
    } cases[] = {{"in groups", readerInGroupsAvailable(), readPlainBlockInGroups},
                 {"whole blocks", readerOfWholeBlocksAvailable(), readWholePlainBlock}};
    for (const Case& c : cases) {
        if (!c.available) continue;
        std::size_t read = 0, handedBack = 0;
        for (const std::string& text : sampleTexts()) {
            for (std::size_t at = 64; at + 64 + 4 <= text.size(); at += 64) {
                const std::string expected = bytesEndingIn(text, at);
                std::string out(64 + 3, '\x55');
                const int n = c.read(text.data() + at, spacesOf(text.data() + at),
                                     spacesOf(text.data() + at - 64), out.data());
                if (n < 0) {
                    ++handedBack;
                    continue;
                }
                ++read;
                ASSERT_EQ(out.substr(0, static_cast<std::size_t>(n)), expected) << c.name << ": " << text;
            }
        }
        // Both kinds of block occur, so both ways of each reader ran.
        EXPECT_GT(read, 100u) << c.name;
        EXPECT_GT(handedBack, 100u) << c.name;
    }
}

}  // namespace
}  // namespace parleybot::codec
