// The fast reading of decimal byte notation where it is plain: 64 characters
// of digits and spaces whose pieces are one to three digits each, read eight
// characters at a time with byte shuffles, each group of eight independent
// of the one before (what a piece needs from before its group is in the
// space masks), or, on machines with the 512-bit byte permutes, the whole
// block at once. Only on x86-64 machines; elsewhere appendVpdata reads
// every piece on its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace parleybot::codec {

// Each reader reads the bytes of the pieces that end at a space among the 64
// characters at `at`, all digits or spaces, as are the 64 before them (`at`
// - 64 is readable). `spaces` marks the spaces of the block (bit i: at[i]),
// `before` those of the 64 characters before it. It writes them at `out`,
// which has three bytes of room beyond them, and returns how many it wrote;
// -1 (having written what it likes) when a piece needs the general reading:
// longer than three characters, above 255, or (in groups) one of more than
// four that end within eight characters. Each is callable only where its
// machine test says so: in groups with SSSE3, whole blocks with AVX-512 VBMI
// and VBMI2 (and it writes nothing beyond what it reads).
bool readerInGroupsAvailable();
bool readerOfWholeBlocksAvailable();
int readPlainBlockInGroups(const char* at, std::uint64_t spaces, std::uint64_t before, char* out);
int readWholePlainBlock(const char* at, std::uint64_t spaces, std::uint64_t before, char* out);

// The spaces among the 64 characters at `at` (bit i: at[i]) and whether
// all of them are digits or spaces; and the spaces in [at, at + n). With the
// 512-bit byte compares, where readerOfWholeBlocksAvailable().
struct BlockShape {
    std::uint64_t spaces;
    bool plain;
};
BlockShape wideBlockShape(const char* at);
std::size_t wideSpaceCount(const char* at, std::size_t n);

}  // namespace parleybot::codec
