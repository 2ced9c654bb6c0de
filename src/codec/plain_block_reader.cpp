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

__attribute__((target("ssse3"))) int readInGroups(const char* at, std::uint64_t spaces,
                                                  std::uint64_t before, char* out) {
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i weights = _mm_set1_epi32(0x010A6400);  // bytes 0, 100, 10, 1
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i byteMax = _mm_set1_epi32(255);
    char* const first = out;
    __m128i above = _mm_setzero_si128();  // a value above 255 anywhere: the block fails at its end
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
        above = _mm_or_si128(above, _mm_cmpgt_epi32(values, byteMax));
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(values, values), values);
        const int word = _mm_cvtsi128_si32(packed);
        std::memcpy(out, &word, 4);
        out += shape.pieces;
    }
    return _mm_movemask_epi8(above) == 0 ? static_cast<int>(out - first) : -1;
}

#define PARLEYBOT_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2")))

// The digit `back` characters before each piece's end, 0 where the piece
// is shorter; the characters are the 64 before the block, then the block.
PARLEYBOT_WIDE_TARGET inline __m512i digitBefore(__m512i ends, int back, __mmask64 present, __m512i behind,
                                                 __m512i within) {
    const __m512i index = _mm512_sub_epi8(ends, _mm512_set1_epi8(static_cast<char>(back)));
    const __m512i c = _mm512_permutex2var_epi8(behind, index, within);
    return _mm512_maskz_sub_epi8(present, c, _mm512_set1_epi8('0'));
}

// The whole block at once, where the machine has the 512-bit byte
// permutes: the positions of its spaces are compressed into one vector,
// each piece's start is the space before it, and its units, tens and
// hundreds are picked from the 128 characters before and in the block by
// position, then summed as bytes (a value above 255 has hundreds above 2,
// or 2 and the rest above 55).
PARLEYBOT_WIDE_TARGET int readWhole(
    const char* at, std::uint64_t spaces, std::uint64_t before, char* out) {
    if (before == 0) return -1;  // the first piece starts further back
    const int pieces = __builtin_popcountll(spaces);
    const __mmask64 used = pieces == 64 ? ~__mmask64{0} : (__mmask64{1} << pieces) - 1;
    // Positions counted from 64 characters before the block.
    const __m512i iota = _mm512_set_epi8(127, 126, 125, 124, 123, 122, 121, 120, 119, 118, 117, 116, 115,
                                         114, 113, 112, 111, 110, 109, 108, 107, 106, 105, 104, 103, 102,
                                         101, 100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 88, 87, 86,
                                         85, 84, 83, 82, 81, 80, 79, 78, 77, 76, 75, 74, 73, 72, 71, 70, 69,
                                         68, 67, 66, 65, 64);
    const __m512i ends = _mm512_maskz_compress_epi8(spaces, iota);
    const auto lastBefore = static_cast<char>(63 - __builtin_clzll(before));
    // Each piece's space before it: the one of the piece before, lane 0 the
    // last one of the block before.
    const __m512i shifted = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_sub_epi8(iota, _mm512_set1_epi8(65)), ends);
    const __m512i previous = _mm512_mask_blend_epi8(1, shifted, _mm512_set1_epi8(lastBefore));
    const __m512i lengths = _mm512_sub_epi8(_mm512_sub_epi8(ends, previous), _mm512_set1_epi8(1));
    if (_mm512_mask_cmpgt_epu8_mask(used, lengths, _mm512_set1_epi8(3)) != 0) return -1;
    const __m512i behind = _mm512_loadu_si512(at - 64), within = _mm512_loadu_si512(at);
    const __m512i units = digitBefore(ends, 1, _mm512_cmpge_epu8_mask(lengths, _mm512_set1_epi8(1)), behind, within);
    const __m512i tens = digitBefore(ends, 2, _mm512_cmpge_epu8_mask(lengths, _mm512_set1_epi8(2)), behind, within);
    const __m512i hundreds = digitBefore(ends, 3, _mm512_cmpge_epu8_mask(lengths, _mm512_set1_epi8(3)), behind, within);
    const __m512i twice = _mm512_add_epi8(tens, tens);
    const __m512i eight = _mm512_add_epi8(_mm512_add_epi8(twice, twice), _mm512_add_epi8(twice, twice));
    const __m512i rest = _mm512_add_epi8(_mm512_add_epi8(eight, twice), units);  // 0..99
    const __mmask64 above = _mm512_cmpgt_epu8_mask(hundreds, _mm512_set1_epi8(2)) |
                            (_mm512_cmpeq_epi8_mask(hundreds, _mm512_set1_epi8(2)) &
                             _mm512_cmpgt_epu8_mask(rest, _mm512_set1_epi8(55)));
    if ((above & used) != 0) return -1;
    // 100 h as 64 h + 32 h + 4 h, which stays within a byte for h up to 2.
    const __m512i h4 = _mm512_add_epi8(_mm512_add_epi8(hundreds, hundreds), _mm512_add_epi8(hundreds, hundreds));
    const __m512i h32 = _mm512_add_epi8(_mm512_add_epi8(_mm512_add_epi8(h4, h4), _mm512_add_epi8(h4, h4)),
                                        _mm512_add_epi8(_mm512_add_epi8(h4, h4), _mm512_add_epi8(h4, h4)));
    const __m512i values = _mm512_add_epi8(_mm512_add_epi8(_mm512_add_epi8(h32, h32), h32), _mm512_add_epi8(h4, rest));
    _mm512_mask_storeu_epi8(out, used, values);
    return pieces;
}

}  // namespace

PARLEYBOT_WIDE_TARGET BlockShape wideBlockShape(const char* at) {
    const __m512i c = _mm512_loadu_si512(at);
    const __mmask64 spaces = _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8(' '));
    const __mmask64 digits = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(c, _mm512_set1_epi8('0')), _mm512_set1_epi8(10));
    return {spaces, (spaces | digits) == ~__mmask64{0}};
}

PARLEYBOT_WIDE_TARGET std::size_t wideSpaceCount(const char* at, std::size_t n) {
    std::size_t count = 0;
    const __m512i space = _mm512_set1_epi8(' ');
    for (; n >= 64; at += 64, n -= 64) {
        count += static_cast<std::size_t>(
            __builtin_popcountll(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), space)));
    }
    const __mmask64 rest = n == 0 ? 0 : ~__mmask64{0} >> (64 - n);
    return count + static_cast<std::size_t>(__builtin_popcountll(
                       _mm512_mask_cmpeq_epi8_mask(rest, _mm512_maskz_loadu_epi8(rest, at), space)));
}

#undef PARLEYBOT_WIDE_TARGET

bool readerInGroupsAvailable() {
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
}

bool readerOfWholeBlocksAvailable() {
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vbmi") &&
                                  __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
    return available;
}

int readPlainBlockInGroups(const char* at, std::uint64_t spaces, std::uint64_t before, char* out) {
    return readInGroups(at, spaces, before, out);
}

int readWholePlainBlock(const char* at, std::uint64_t spaces, std::uint64_t before, char* out) {
    return readWhole(at, spaces, before, out);
}

#else

BlockShape wideBlockShape(const char*) { return {0, false}; }
std::size_t wideSpaceCount(const char*, std::size_t) { return 0; }
bool readerInGroupsAvailable() { return false; }
bool readerOfWholeBlocksAvailable() { return false; }
int readPlainBlockInGroups(const char*, std::uint64_t, std::uint64_t, char*) { return -1; }
int readWholePlainBlock(const char*, std::uint64_t, std::uint64_t, char*) { return -1; }

#endif

}  // namespace parleybot::codec
