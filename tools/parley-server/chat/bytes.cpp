/*
 * Turns numbers, SIDs and texts into big-endian wire bytes and reads them back. The
 * string-returning builders wrap the appending put functions, so both forms give the same bytes.
 * Reads all pass through Cursor::take(), or check the same flag, so one short read makes the reads
 * after it fail too and a handler can test ok() once at the end.
 */
#include "chat/bytes.h"

namespace parley::server::chat {

Sid Sid::of(std::string_view fourBytes) {
    Sid s;
    // Fewer than four bytes leave the rest of the SID zero; bytes past the fourth are ignored.
    for (std::size_t i = 0; i < 4 && i < fourBytes.size(); ++i) {
        s.b[i] = static_cast<std::uint8_t>(fourBytes[i]);
    }
    return s;
}

std::string Sid::bytes() const {
    std::string out;
    putSid(out, *this);
    return out;
}

std::string Sid::text() const {
    return std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) +
           " " + std::to_string(b[3]);
}

std::string u16(std::uint32_t v) {
    std::string out;
    putU16(out, v);
    return out;
}

std::string u24(std::uint32_t v) {
    std::string out;
    putU24(out, v);
    return out;
}

void putLp16(std::string& out, std::string_view text) {
    if (text.size() > 0xFFFF) text = text.substr(0, 0xFFFF);
    putU16(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

std::string lp16(std::string_view text) {
    std::string out;
    putLp16(out, text);
    return out;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    out.reserve(values.size());
    for (int v : values) out.push_back(static_cast<char>(v & 0xFF));
    return out;
}

std::string_view Cursor::take(std::size_t n) {
    // Comparing with what is left avoids the overflow that pos_ + n could have, but needs pos_ to
    // be within the data. With 3 bytes left, take(4) fails without moving, and a take(1) after it
    // fails as well.
    if (!ok_ || data_.size() - pos_ < n) {
        ok_ = false;
        return {};
    }
    auto out = data_.substr(pos_, n);
    pos_ += n;
    return out;
}

std::uint8_t Cursor::u8() {
    auto b = take(1);
    return b.empty() ? 0 : static_cast<std::uint8_t>(b[0]);
}

std::uint16_t Cursor::u16() {
    auto b = take(2);
    if (b.size() < 2) return 0;
    // The casts to unsigned stop a byte of 0x80 or more from sign-extending into the upper bits;
    // 0x01 0x2C reads as 300.
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(b[0]) << 8) |
                                      static_cast<std::uint8_t>(b[1]));
}

std::uint32_t Cursor::u24() {
    auto b = take(3);
    if (b.size() < 3) return 0;
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[0])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[1])) << 8) |
           static_cast<std::uint8_t>(b[2]);
}

Sid Cursor::sid() {
    auto b = take(4);
    return b.size() == 4 ? Sid::of(b) : Sid{};
}

std::string_view Cursor::lp16() {
    std::uint16_t n = u16();
    // When the length itself was cut short n is 0, and take(0) still yields an empty text because
    // the cursor has already failed.
    return take(n);
}

std::string_view Cursor::rest() {
    if (!ok_) return {};
    auto out = data_.substr(pos_);
    pos_ = data_.size();
    return out;
}

}  // namespace parley::server::chat
