/*
 * Converts between raw bytes, decimal notation and big-endian numbers. Encoders put a space before
 * each number and vpdata splits on spaces, so callers drop the first character before decoding.
 * Positions passed to mid count from 1.
 */
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "literal/literal.h"

namespace literal {

// The standard number-to-text conversion: a space before a value of 0 or
// more, the minus sign before a negative one.
std::string signedDecimal(int value) {
    return value < 0 ? std::to_string(value) : std::string(" ").append(std::to_string(value));
}

std::string asctoHex(std::string_view bytes, const std::function<void()>& yield) {
    std::string out;
    for (unsigned char b : bytes) {
        out += signedDecimal(b);
        // With a callback set, inputs over 200 bytes yield once per byte.
        if (bytes.size() > 200 && yield) yield();
    }
    return out;
}

namespace {
char byteOfPiece(const std::string& piece) {
    double read = 0;
    try {
        // stod throws on an empty piece, which then counts as 0.
        read = std::stod(piece);
    } catch (const std::invalid_argument&) {
        read = 0;  // a piece with no number
    }
    const double value = std::nearbyint(read);
    if (value < 0 || value > 255) throw std::invalid_argument("not a byte: " + piece);
    return static_cast<char>(static_cast<int>(value));
}
}  // namespace

Bytes vpdata(std::string_view notation) {
    Bytes out;
    std::size_t start = 0;
    for (std::size_t p = 0; p < notation.size(); ++p) {
        if (notation[p] != ' ') continue;
        out += byteOfPiece(std::string(notation.substr(start, p - start)));
        start = p + 1;
    }
    // The last piece has no space after it, so n spaces give n + 1 bytes, and empty notation gives
    // one zero byte.
    out += byteOfPiece(std::string(notation.substr(start)));
    return out;
}

int base10(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return 0;
    // Bytes after the third are ignored; 1, 2, 3 gives 65536 + 512 + 3 = 66051.
    if (s.size() >= 3) return b(0) * 65536 + b(1) * 256 + b(2);
    if (s.size() == 2) return b(0) * 256 + b(1);
    return b(0);
}

std::string base256(int n) {
    // Always two numbers: 5 gives " 0 5" and 300 gives " 1 44". From 65536 on, the first exceeds
    // 255 and vpdata throws.
    if (n <= 255) return std::string(" 0").append(signedDecimal(n));
    return signedDecimal(n / 256).append(signedDecimal(n % 256));
}

std::string sidText(std::string_view fourBytes) { return asctoHex(fourBytes).substr(1); }

Bytes lp16(std::string_view text) {
    return vpdata(base256(static_cast<int>(text.size())).substr(1)) + std::string(text);
}

Bytes mid(std::string_view bytes, std::size_t p, std::size_t n) {
    if (p > bytes.size()) return {};
    return Bytes(bytes.substr(p - 1, n));
}

}  // namespace literal
