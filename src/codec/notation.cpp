// Decimal byte notation both ways and the big-endian integer codecs.
#include "codec/notation.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "parleybot/errors.h"
#include "parleybot/host.h"

namespace parleybot::codec {

namespace {

constexpr std::size_t kYieldThreshold = 200;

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

// " 0" .. " 255": each byte's rendering, precomputed once.
struct ByteTexts {
    char text[256][4];
    std::uint8_t size[256];
    ByteTexts() {
        for (int v = 0; v < 256; ++v) {
            std::string t = signedDecimal(v);
            size[v] = static_cast<std::uint8_t>(t.size());
            for (std::size_t i = 0; i < t.size(); ++i) text[v][i] = t[i];
        }
    }
};
const ByteTexts& byteTexts() {
    static const ByteTexts table;
    return table;
}

}  // namespace

void yieldAsNotation(Host& host, std::size_t n) {
    if (n > kYieldThreshold) host.yieldToHost(n);
}

std::string AsctoHex(std::string_view St, Host* host) {
    const ByteTexts& t = byteTexts();
    std::size_t total = 0;
    for (unsigned char c : St) total += t.size[c];
    // Three bytes of slack let every byte copy a fixed four characters.
    std::string out(total + 3, ' ');
    char* p = out.data();
    for (unsigned char c : St) {
        std::memcpy(p, t.text[c], 4);
        p += t.size[c];
    }
    out.resize(total);
    if (host) yieldAsNotation(*host, St.size());
    return out;
}

std::string plainNotation(std::string_view bytes, Host* host) {
    std::string text = AsctoHex(bytes, host);
    if (!text.empty()) text.erase(0, 1);
    return text;
}

void appendVpdata(std::string& out, std::string_view St) {
    const char* p = St.data();
    const char* const end = p + St.size();
    while (true) {
        // Fast path: up to four plain digits ending at a space or the end.
        const char* start = p;
        unsigned value = 0;
        int digits = 0;
        while (p < end && digits < 4 && static_cast<unsigned>(*p - '0') < 10) {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            ++digits;
        }
        if ((p == end || *p == ' ') && value <= 255) {
            out.push_back(static_cast<char>(value));
        } else {
            std::size_t space = St.find(' ', static_cast<std::size_t>(p - St.data()));
            const char* pieceEnd = space == std::string_view::npos ? end : St.data() + space;
            out.push_back(static_cast<char>(
                pieceToByte(std::string_view(start, static_cast<std::size_t>(pieceEnd - start)))));
            p = pieceEnd;
        }
        if (p == end) break;
        ++p;  // the space between pieces
    }
}

std::string Vpdata(std::string_view St) {
    std::string out;
    out.reserve(St.size() / 2 + 1);
    appendVpdata(out, St);
    return out;
}

std::int32_t base10(std::string_view str) {
    auto b = [&](std::size_t i) { return static_cast<std::int32_t>(static_cast<unsigned char>(str[i])); };
    switch (str.size()) {
        case 0: return 0;
        case 1: return b(0);
        case 2: return b(0) * 256 + b(1);
        default: return b(0) * 65536 + b(1) * 256 + b(2);
    }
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
