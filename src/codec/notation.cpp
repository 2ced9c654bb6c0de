// Decimal byte notation both ways and the big-endian integer codecs.
#include "codec/notation.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/plain_block_reader.h"
#include "codec/wide_notation_writer.h"
#include "parleybot/errors.h"
#include "parleybot/host.h"

namespace parleybot::codec {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One piece of notation to its value: an optional sign, digits, an optional
// fraction, rounded half to even; anything after the number is ignored and a
// piece without a number reads 0.
std::uint8_t pieceToByte(std::string_view piece) {
    std::size_t i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
        negative = piece[i] == '-';
        ++i;
    }
    // Fast path: plain digits, the shape every composer writes.
    std::uint64_t whole = 0;
    bool huge = false;
    bool sawDigit = false;
    for (; i < piece.size() && isDigit(piece[i]); ++i) {
        sawDigit = true;
        if (whole > (std::uint64_t{1} << 40)) {
            huge = true;
        } else {
            whole = whole * 10 + static_cast<std::uint64_t>(piece[i] - '0');
        }
    }
    if (i < piece.size() && piece[i] == '.') {
        ++i;
        std::size_t fracStart = i;
        while (i < piece.size() && isDigit(piece[i])) ++i;
        std::string_view frac = piece.substr(fracStart, i - fracStart);
        if (!frac.empty()) {
            sawDigit = true;
            bool roundUp = false;
            if (frac[0] > '5') {
                roundUp = true;
            } else if (frac[0] == '5') {
                bool tail = frac.find_first_not_of('0', 1) != std::string_view::npos;
                roundUp = tail || (whole % 2 == 1);
            }
            if (roundUp) ++whole;
        }
    }
    if (!sawDigit || whole == 0) return 0;
    constexpr std::uint64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
    if (huge || whole > kInt32Max + (negative ? 1 : 0)) {
        throw Overflow("decimal byte notation: number beyond the 32-bit range: " +
                       std::string(piece));
    }
    if (negative || whole > 255) {
        throw InvalidArgument("decimal byte notation: not a byte value (0..255): " +
                              std::string(piece));
    }
    return static_cast<std::uint8_t>(whole);
}

}  // namespace

void appendSignedDecimal(std::string& out, std::int64_t value) {
    char buf[24];
    char* p = buf;
    *p++ = value < 0 ? '-' : ' ';
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
    auto res = std::to_chars(p, buf + sizeof buf, magnitude);
    out.append(buf, res.ptr);
}

std::string signedDecimal(std::int64_t value) {
    std::string out;
    appendSignedDecimal(out, value);
    return out;
}

namespace {

// " 0" .. " 255": each byte's rendering with its leading space, in four
// characters (the unused ones are spaces), computed at compile time.
struct ByteTexts {
    char text[256][4];
    std::uint8_t size[256];
};
constexpr ByteTexts makeByteTexts() {
    ByteTexts t{};
    for (int v = 0; v < 256; ++v) {
        const int digits = v >= 100 ? 3 : v >= 10 ? 2 : 1;
        t.size[v] = static_cast<std::uint8_t>(digits + 1);
        for (int i = 0; i < 4; ++i) t.text[v][i] = ' ';
        for (int i = digits, rest = v; i >= 1; --i, rest /= 10) {
            t.text[v][i] = static_cast<char>('0' + rest % 10);
        }
    }
    return t;
}
constexpr ByteTexts kByteTexts = makeByteTexts();

// The characters of the notation of `bytes`, leading space included: two,
// three or four per byte. The bytes of two digits or more and of three are
// counted 16 at a time in byte counters, summed before any can pass 255.
std::size_t notationSize(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    std::size_t total = 2 * bytes.size();
#if defined(__SSE2__)
    const __m128i ten = _mm_set1_epi8(10), hundred = _mm_set1_epi8(100);
    while (end - p >= 16) {
        __m128i counters = _mm_setzero_si128();
        for (int i = 0; i < 127 && end - p >= 16; ++i, p += 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(_mm_max_epu8(c, ten), c));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(_mm_max_epu8(c, hundred), c));
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        total += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        total += (c >= 10) + (c >= 100);
    }
    return total;
}

// Texts shorter than this never touch the 512-bit registers: SID texts,
// addresses and short notation take the narrow code, so a program that
// composes and reads small commands keeps the core out of the slower clock
// the wide instructions can cost, and the set-up would cost more than it
// saves anyway.
constexpr std::size_t kWideFrom = 256;
// What the machine has, asked once at start-up: a test in the hot paths
// that costs a compare, not a guarded static.
const bool kWideWriter = wideNotationWriterAvailable();
const bool kWideReader = readerOfWholeBlocksAvailable();
const bool kGroupReader = readerInGroupsAvailable();

// Writes the notation of `bytes` (leading spaces included) at p, which has
// three characters of room beyond it: every byte copies four characters and
// moves on by its own size. Returns the end of what it wrote.
inline char* writeNotation(char* p, std::string_view bytes) {
    for (unsigned char c : bytes) {
        std::memcpy(p, kByteTexts.text[c], 4);
        p += kByteTexts.size[c];
    }
    return p;
}

// The same, sixteen bytes at a time where the machine can and the text is
// long.
inline char* writeLongNotation(char* p, std::string_view bytes) {
    if (bytes.size() < kWideFrom || !kWideWriter) return writeNotation(p, bytes);
    const std::size_t wide = bytes.size() & ~std::size_t{15};
    p = writeNotationWide(p, reinterpret_cast<const unsigned char*>(bytes.data()), wide);
    return writeNotation(p, bytes.substr(wide));
}

}  // namespace

void yieldAsNotation(Host& host, std::size_t n) {
    if (notationYields(n)) host.yieldToHost(n);
}

std::string AsctoHex(std::string_view St, Host* host) {
    const std::size_t total = notationSize(St);
    std::string out(total + 3, ' ');
    writeLongNotation(out.data(), St);
    out.resize(total);
    if (host) yieldAsNotation(*host, St.size());
    return out;
}

namespace {

// The four numbers of a SID text, unrolled: its sizes are summed apart from
// the copies, so no copy waits for the one before it.
std::size_t writeFourPlain(char* out, const unsigned char* b) {
    const std::size_t s0 = kByteTexts.size[b[0]] - 1u, s1 = kByteTexts.size[b[1]],
                      s2 = kByteTexts.size[b[2]];
    std::memcpy(out, kByteTexts.text[b[0]] + 1, 3);
    std::memcpy(out + s0, kByteTexts.text[b[1]], 4);
    std::memcpy(out + s0 + s1, kByteTexts.text[b[2]], 4);
    std::memcpy(out + s0 + s1 + s2, kByteTexts.text[b[3]], 4);
    return s0 + s1 + s2 + kByteTexts.size[b[3]];
}

// n (1 to 4) characters of a table entry to `to`, in two overlapping moves.
inline void copyPiece(char* to, const char* from, std::size_t n) {
    if (n == 1) {
        *to = *from;
        return;
    }
    char head[2], tail[2];
    std::memcpy(head, from, 2);
    std::memcpy(tail, from + n - 2, 2);
    std::memcpy(to, head, 2);
    std::memcpy(to + n - 2, tail, 2);
}

}  // namespace

void assignFourPlain(std::string& field, const unsigned char* b) {
    const std::size_t s0 = kByteTexts.size[b[0]] - 1u, s1 = kByteTexts.size[b[1]],
                      s2 = kByteTexts.size[b[2]], s3 = kByteTexts.size[b[3]];
    const std::size_t n = s0 + s1 + s2 + s3;
    if (field.size() != n) field.resize(n);
    char* const out = field.data();
    copyPiece(out, kByteTexts.text[b[0]] + 1, s0);
    copyPiece(out + s0, kByteTexts.text[b[1]], s1);
    copyPiece(out + s0 + s1, kByteTexts.text[b[2]], s2);
    copyPiece(out + s0 + s1 + s2, kByteTexts.text[b[3]], s3);
}

std::size_t writePlainNotation(char* out, std::string_view bytes) {
    if (bytes.size() == 4) {
        return writeFourPlain(out, reinterpret_cast<const unsigned char*>(bytes.data()));
    }
    if (bytes.empty()) return 0;
    const auto first = static_cast<unsigned char>(bytes[0]);
    // The first number without its space: three characters, then the rest
    // from where its digits end.
    std::memcpy(out, kByteTexts.text[first] + 1, 3);
    char* const rest = out + kByteTexts.size[first] - 1;
    return static_cast<std::size_t>(writeLongNotation(rest, bytes.substr(1)) - out);
}

void appendPlainNotation(std::string& out, std::string_view bytes) {
    const std::size_t at = out.size();
    out.resize(at + kPlainNotationRoom * bytes.size() + kPlainNotationSlack);
    out.resize(at + writePlainNotation(out.data() + at, bytes));
}

std::string plainNotation(std::string_view bytes, Host* host) {
    std::string text;
    appendPlainNotation(text, bytes);
    if (host) yieldAsNotation(*host, bytes.size());
    return text;
}

namespace {

// The general reading of one piece from `start`: returns the position of the
// space that ends it (or the end) and writes its byte.
const char* readPiece(std::string_view St, const char* start, char* byte) {
    const char* p = start;
    const char* const end = St.data() + St.size();
    // Up to four plain digits ending at a space or the end.
    unsigned value = 0;
    int digits = 0;
    while (p < end && digits < 4 && static_cast<unsigned>(*p - '0') < 10) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        ++p;
        ++digits;
    }
    if ((p == end || *p == ' ') && value <= 255) {
        *byte = static_cast<char>(value);
        return p;
    }
    std::size_t space = St.find(' ', static_cast<std::size_t>(p - St.data()));
    const char* pieceEnd = space == std::string_view::npos ? end : St.data() + space;
    *byte = static_cast<char>(
        pieceToByte(std::string_view(start, static_cast<std::size_t>(pieceEnd - start))));
    return pieceEnd;
}

// One to three digits (start[0..length)), read as one little-endian word
// with at least `length` characters of room after them: the number they
// stand for, all digits at once (a four-digit number with leading zeros, two
// pairs, then one sum).
inline unsigned wordDigits(const char* start, std::size_t length) {
    std::uint32_t w;
    std::memcpy(&w, start, 4);
    std::uint32_t v = (w ^ 0x30303030u) << (8 * static_cast<unsigned>(4 - length));
    v = v * 10 + (v >> 8);
    return (v & 0xFF) * 100 + ((v >> 16) & 0xFF);
}

// Whether the first `length` characters of the word at start are digits.
inline bool wordAllDigits(const char* start, std::size_t length) {
    std::uint32_t w;
    std::memcpy(&w, start, 4);
    const std::uint32_t x = w ^ 0x30303030u;  // digits become 0..9
    // The high bit of each character that is not a digit.
    const std::uint32_t other = (((x & 0x7F7F7F7Fu) + 0x76767676u) | x) & 0x80808080u;
    return (other & (0xFFFFFFFFu >> (8 * static_cast<unsigned>(4 - length)))) == 0;
}

// The byte of the piece [start, start + length). One to three plain digits
// are read as one word; every other shape (and a piece too near the end for
// a word) takes the general reading.
inline char pieceAt(std::string_view St, const char* start, std::size_t length) {
    const char* const end = St.data() + St.size();
    if constexpr (std::endian::native == std::endian::little) {
        if (length - 1 < 3 && end - start >= 4 && wordAllDigits(start, length)) {
            const unsigned value = wordDigits(start, length);
            if (value <= 255) return static_cast<char>(value);
        }
    }
    if (length == 0) return 0;
    char byte = 0;
    readPiece(St, start, &byte);
    return byte;
}

#if defined(__SSE2__)
// 64 characters at a time: where the spaces are, and whether every
// character is a digit or a space.
struct Block {
    std::uint64_t spaces;
    bool plain;
};

inline Block blockAt(const char* at) {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    std::uint64_t spaces = 0, plain = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
        const __m128i isSpace = _mm_cmpeq_epi8(c, space);
        const __m128i digit = _mm_sub_epi8(c, zero);
        const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit);
        spaces |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(isSpace))} << (16 * i);
        plain |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isSpace, isDigit)))}
                 << (16 * i);
    }
    return {spaces, plain == ~std::uint64_t{0}};
}
#endif

// How many spaces St holds, 16 characters at a time.
std::size_t countSpaces(std::string_view St) {
    if (St.size() >= kWideFrom && kWideReader) return wideSpaceCount(St.data(), St.size());
    std::size_t count = 0;
    const char* p = St.data();
    const char* const end = p + St.size();
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    while (end - p >= 16) {
        // Byte counters, summed before any can pass 255.
        __m128i counters = _mm_setzero_si128();
        for (int i = 0; i < 255 && end - p >= 16; ++i, p += 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(c, space));
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    return count + static_cast<std::size_t>(std::count(p, end, ' '));
}

}  // namespace

void appendVpdata(std::string& out, std::string_view St) {
    // One byte per piece, and one piece more than there are spaces; the
    // plain block reader may write three bytes beyond what it reads.
    const std::size_t base = out.size();
    const std::size_t size = base + 1 + countSpaces(St);
    out.resize(size + 3);
    char* o = out.data() + base;
    const char* pieceStart = St.data();
    const char* p = St.data();
    const char* const end = p + St.size();
    auto piece = [&](const char* space) {
        *o = pieceAt(St, pieceStart, static_cast<std::size_t>(space - pieceStart));
        ++o;
        pieceStart = space + 1;
    };
    try {
        // The spaces are found 64 characters at a time; the pieces between
        // them are then read independently of one another. Where a block and
        // the one before it hold only digits and spaces, a piece of one to
        // three characters needs no other test than its value. The last
        // block is left to the loop below, so every word read has room.
#if defined(__SSE2__)
        bool previousPlain = true;
        std::uint64_t previousSpaces = 0;
        const bool wide = kWideReader && St.size() >= kWideFrom;
        const auto readBlock = wide ? readWholePlainBlock : kGroupReader ? readPlainBlockInGroups : nullptr;
        Block block{};
        for (; end - p >= 64 + 4; previousPlain = block.plain, previousSpaces = block.spaces, p += 64) {
            if (wide) {
                const BlockShape shape = wideBlockShape(p);
                block = {shape.spaces, shape.plain};
            } else {
                block = blockAt(p);
            }
            std::uint64_t mask = block.spaces;
            // A block after the first, so the characters before it are there.
            if (block.plain && previousPlain && readBlock && p != St.data() && mask != 0) {
                const int read = readBlock(p, mask, previousSpaces, o);
                if (read >= 0) {
                    o += read;
                    pieceStart = p + (64 - __builtin_clzll(mask));
                    continue;
                }
            }
            if (block.plain && previousPlain) {
                for (; mask != 0; mask &= mask - 1) {
                    const char* space = p + __builtin_ctzll(mask);
                    const auto length = static_cast<std::size_t>(space - pieceStart);
                    const unsigned value = length - 1 < 3 ? wordDigits(pieceStart, length) : 256;
                    if (value <= 255) {
                        *o++ = static_cast<char>(value);
                        pieceStart = space + 1;
                    } else {
                        piece(space);
                    }
                }
            } else {
                for (; mask != 0; mask &= mask - 1) piece(p + __builtin_ctzll(mask));
            }
        }
#endif
        for (; p < end; ++p) {
            if (*p == ' ') piece(p);
        }
        piece(end);
        out.resize(size);
    } catch (...) {
        out.resize(static_cast<std::size_t>(o - out.data()));  // the bytes read before
        throw;
    }
}

std::size_t vpdataSize(std::string_view St) {
    std::size_t pieces = 1;
    for (std::size_t start = 0;; ++pieces) {
        const std::size_t space = St.find(' ', start);
        pieceToByte(St.substr(start, space == std::string_view::npos ? space : space - start));
        if (space == std::string_view::npos) return pieces;
        start = space + 1;
    }
}

std::string Vpdata(std::string_view St) {
    std::string out;
    appendVpdata(out, St);
    return out;
}

std::string Base256(std::int32_t nm) {
    if (nm <= 255) return " 0" + signedDecimal(nm);
    return signedDecimal(nm / 256) + signedDecimal(nm % 256);
}

std::string Base256256(std::int32_t nm) {
    if (nm <= 255) return " 0 0" + signedDecimal(nm);
    return signedDecimal(nm / 65536) + signedDecimal(nm / 256 % 256) + signedDecimal(nm % 256);
}

std::string Base256Char(std::int32_t nm, std::int16_t Part) {
    if (nm <= 255) {
        if (Part < 2) return std::string(1, '\0');
        if (nm < 0) throw InvalidArgument("Base256Char: negative value is not a byte");
        return std::string(1, static_cast<char>(nm));
    }
    switch (Part) {
        case 0: {
            std::int32_t hi = nm / 65536;
            if (hi > 255) throw InvalidArgument("Base256Char: value needs more than 24 bits");
            return std::string(1, static_cast<char>(hi));
        }
        case 1: return std::string(1, static_cast<char>(nm / 256 % 256));
        case 2: return std::string(1, static_cast<char>(nm % 256));
        default: return {};
    }
}

std::string hextobyte(std::string_view St) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(St.size() / 2);
    for (std::size_t i = 0; i + 1 < St.size(); i += 2) {
        int hi = hexValue(St[i]);
        int lo = hexValue(St[i + 1]);
        if (hi >= 0 && lo >= 0) out.push_back(static_cast<char>(hi * 16 + lo));
    }
    if (out.empty()) out.push_back('\0');
    return out;
}

}  // namespace parleybot::codec
