// Decimal byte notation ("129 0 15": one decimal number per byte, single
// spaces between) and the big-endian integer codecs. These are the control's
// published conversions; they read and change no member.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>

namespace parleybot {
class Host;
}

namespace parleybot::codec {

// The signed decimal text: " 5" for 5, "-5" for -5.
std::string signedDecimal(std::int64_t value);
void appendSignedDecimal(std::string& out, std::int64_t value);

// The host's share of rendering n bytes as notation: above 200 bytes it is
// yielded to once per byte, as one batched yieldToHost(n) call.
void yieldAsNotation(Host& host, std::size_t n);
// Whether rendering n bytes yields at all (inline: most texts do not).
inline constexpr bool notationYields(std::size_t n) { return n > 200; }
// Bytes to notation, each number with its leading space, yielding to the
// host (when given) as yieldAsNotation says.
std::string AsctoHex(std::string_view St, Host* host = nullptr);
// AsctoHex without the leading space ("2 1 44"), the form SID texts take.
std::string plainNotation(std::string_view bytes, Host* host = nullptr);
// Appends plainNotation(bytes) to out (no yield).
void appendPlainNotation(std::string& out, std::string_view bytes);
// Writes plainNotation(bytes) at `out`, which has room for kPlainNotationRoom
// characters per byte and kPlainNotationSlack more (every number is written
// as a whole word); returns how many characters the notation has.
inline constexpr std::size_t kPlainNotationRoom = 4;
inline constexpr std::size_t kPlainNotationSlack = 3;
std::size_t writePlainNotation(char* out, std::string_view bytes);
// field = plainNotation of four bytes (an address or a SID), written where the
// field holds its characters, each number in exactly its own width: nothing
// reads back pieces just written, as copying out a text composed elsewhere
// would (a read spanning several recent writes waits for all of them).
void assignFourPlain(std::string& field, const unsigned char* fourBytes);
// Notation to bytes: one byte per space-separated piece, empty pieces 0.
// Throws InvalidArgument outside 0..255, Overflow beyond the 32-bit range.
std::string Vpdata(std::string_view St);
// Appends the bytes of Vpdata(St) to out (no temporary).
void appendVpdata(std::string& out, std::string_view St);
// How many bytes Vpdata(St) gives, failing where it fails; writes nothing.
std::size_t vpdataSize(std::string_view St);
// Up to three bytes, big-endian.
inline std::int32_t base10(std::string_view str) {
    auto b = [&](std::size_t i) { return static_cast<std::int32_t>(static_cast<unsigned char>(str[i])); };
    switch (str.size()) {
        case 0: return 0;
        case 1: return b(0);
        case 2: return b(0) * 256 + b(1);
        default: return b(0) * 65536 + b(1) * 256 + b(2);
    }
}
// The two bytes at p, big-endian, read as one word.
inline std::int32_t bigEndian16(const char* p) {
    std::uint16_t w;
    std::memcpy(&w, p, 2);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap16(w);
    return w;
}
// Appends v as two bytes, big-endian.
inline void appendU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
}
std::string Base256(std::int32_t nm);
std::string Base256256(std::int32_t nm);
std::string Base256Char(std::int32_t nm, std::int16_t Part);
// Upper-case hexadecimal pairs to bytes; unmatched pairs are skipped.
std::string hextobyte(std::string_view St);

}  // namespace parleybot::codec
