// Byte helpers of the reference chat server: SIDs, big-endian numbers,
// length-prefixed texts, and a bounded cursor for reading what clients send.
// A cursor never reads past its input: a short read marks it failed and
// yields zeros and empty texts, so a hostile frame cannot make a handler
// read out of bounds.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parley::server::chat {

// A SID: four bytes on the wire.
struct Sid {
    std::array<std::uint8_t, 4> b{};

    static Sid of(std::string_view fourBytes);
    static Sid of(std::uint8_t a, std::uint8_t b2, std::uint8_t c, std::uint8_t d) {
        return Sid{{a, b2, c, d}};
    }
    std::string bytes() const;
    std::string text() const;  // "1 0 0 7"
    bool zero() const { return b == std::array<std::uint8_t, 4>{}; }
    auto operator<=>(const Sid&) const = default;
};

// The same bytes as u8, u16, u24, lp16 and Sid::bytes below, appended to
// `out`: what the hot paths (arrival notices, room listings) build frames
// with, so a frame costs no temporary strings.
inline void putU8(std::string& out, unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); }
inline void putU16(std::string& out, std::uint32_t v) {
    putU8(out, v >> 8);
    putU8(out, v);
}
inline void putU24(std::string& out, std::uint32_t v) {
    putU8(out, v >> 16);
    putU16(out, v);
}
void putLp16(std::string& out, std::string_view text);
inline void putSid(std::string& out, const Sid& sid) {
    out.append(reinterpret_cast<const char*>(sid.b.data()), sid.b.size());
}

inline std::string u8(unsigned v) { return std::string(1, static_cast<char>(v & 0xFF)); }
std::string u16(std::uint32_t v);
std::string u24(std::uint32_t v);
// A 16-bit length, then the text; texts longer than 65,535 bytes are cut
// (the length field cannot say more).
std::string lp16(std::string_view text);
// Bytes from a list of values: bytes({0, 15, 0}).
std::string bytes(std::initializer_list<int> values);

class Cursor {
public:
    explicit Cursor(std::string_view data, std::size_t pos = 0) : data_(data), pos_(pos) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u24();
    Sid sid();
    std::string_view take(std::size_t n);  // exactly n bytes, or fail
    std::string_view lp16();               // a 16-bit length, then the text
    std::string_view rest();

    bool ok() const { return ok_; }
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return ok_ ? data_.size() - pos_ : 0; }

private:
    std::string_view data_;
    std::size_t pos_;
    bool ok_ = true;
};

}  // namespace parley::server::chat
