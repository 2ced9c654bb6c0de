// The plain block reader (see plain_block_reader.h).
//
// A group is eight characters; the pieces it reads are those whose ending
// space lies in it. The first of them may start up to three characters
// before the group, which the last space among the four characters before
// it tells, so a group's shape is twelve bits: its eight space bits and the
// four before. The shape's table entry gives the shuffle that puts
// each piece's digits right-aligned into a four-byte slot (0, hundreds,
// tens, units) and how many pieces there are; one multiply-add of the slots
// with (0, 100, 10, 1) and one of the pairs give the values.
#include "codec/plain_block_reader.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PARLEYBOT_PLAIN_BLOCKS 1
#endif

namespace parleybot::codec {

#if defined(PARLEYBOT_PLAIN_BLOCKS)

namespace {

constexpr int kLookBack = 4;        // the space before a piece of three digits that starts three before the group
constexpr int kLoadOffset = 4;      // the sixteen characters loaded start four before the group
constexpr std::int8_t kUnsupported = -1;
constexpr char kZero = static_cast<char>(0x80);  // a shuffle index that yields 0

struct Shape {
    char shuffle[16];
    std::int8_t pieces;  // kUnsupported: the general reading
};

constexpr Shape shapeOf(unsigned key) {
    Shape s{};
    for (char& c : s.shuffle) c = kZero;
    // Positions relative to the group's first character.
    int start = -1000;  // no space before: a piece of four digits or more
    for (int i = 0; i < kLookBack; ++i) {
        if (key & (1u << i)) start = i - kLookBack + 1;
    }
    if (start < -kLookBack) {
        s.pieces = kUnsupported;
        return s;
    }
    int pieces = 0;
    for (int at = 0; at < 8; ++at) {
        if ((key & (1u << (at + kLookBack))) == 0) continue;
        const int length = at - start;
        if (length > 3 || pieces == 4) {
            s.pieces = kUnsupported;
            return s;
        }
        for (int d = 0; d < length; ++d) {
            s.shuffle[4 * pieces + 3 - d] = static_cast<char>(at - 1 - d + kLoadOffset);
        }
        ++pieces;
        start = at + 1;
    }
    s.pieces = static_cast<std::int8_t>(pieces);
    return s;
}

constexpr std::array<Shape, 1u << (8 + kLookBack)> makeShapes() {
    std::array<Shape, 1u << (8 + kLookBack)> shapes{};
    for (unsigned key = 0; key < shapes.size(); ++key) shapes[key] = shapeOf(key);
    return shapes;
}

alignas(64) constexpr std::array<Shape, 1u << (8 + kLookBack)> kShapes = makeShapes();

}  // namespace

bool plainBlockReaderAvailable() {
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
}

__attribute__((target("ssse3"))) int readPlainBlock(const char* at, std::uint64_t spaces,
                                                    std::uint64_t before, char* out) {
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i weights = _mm_set1_epi32(0x010A6400);  // bytes 0, 100, 10, 1
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i byteMax = _mm_set1_epi32(255);
    char* const first = out;
    for (int group = 0; group < 8; ++group) {
        const std::uint64_t back = group == 0 ? before >> (64 - kLookBack)
                                              : spaces >> (8 * group - kLookBack);
        const unsigned key =
            static_cast<unsigned>((back & 0xFu) | ((spaces >> (8 * group)) & 0xFFu) << kLookBack);
        const Shape& shape = kShapes[key];
        if (shape.pieces == kUnsupported) return -1;
        const char* load = at + 8 * group - kLoadOffset;
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(load));
        const __m128i slots = _mm_shuffle_epi8(_mm_sub_epi8(chars, zero),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(shape.shuffle)));
        const __m128i values = _mm_madd_epi16(_mm_maddubs_epi16(slots, weights), ones);
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(values, byteMax)) != 0) return -1;
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(values, values), values);
        const int word = _mm_cvtsi128_si32(packed);
        std::memcpy(out, &word, 4);
        out += shape.pieces;
    }
    return static_cast<int>(out - first);
}

#else

bool plainBlockReaderAvailable() { return false; }
int readPlainBlock(const char*, std::uint64_t, std::uint64_t, char*) { return -1; }

#endif

}  // namespace parleybot::codec
