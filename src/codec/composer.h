// Composes an outbound command as bytes, directly.
//
// The commands of this control are written down in decimal byte notation:
// fixed numbers, writer outputs glued on with their leading spaces, and
// caller-supplied notation texts (SIDs, CustomXY, behaviours, guests) placed
// between single-space seams. The composer gives the same bytes without ever
// building that text: fixed values are appended as bytes, and only a caller's
// notation text goes through the notation reader, on its own, between its
// seams (so its leading, trailing and doubled spaces still give zero bytes).
//
// A command starts with the five header placeholders "129 0 0 0 0", which
// Sendcommand overwrites (all but the second byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "parleybot/records.h"

namespace parleybot {
class Host;
}

namespace parleybot::codec {

class Command {
public:
    // `capacity`: room for the whole command where it is known to be long,
    // so that composing it allocates once.
    explicit Command(std::uint8_t firstHeaderByte = 129, std::size_t capacity = kTypicalSize) {
        // Room for the commands that carry a short text, so that composing
        // one allocates once.
        bytes_.reserve(capacity < kTypicalSize ? kTypicalSize : capacity);
        bytes_.push_back(static_cast<char>(firstHeaderByte));
        bytes_.append(4, '\0');
    }

    // One fixed byte value, 0..255.
    Command& byte(std::uint8_t v) {
        bytes_.push_back(static_cast<char>(v));
        return *this;
    }
    Command& bytes(std::initializer_list<std::uint8_t> values) {
        bytes_.append(reinterpret_cast<const char*>(values.begin()), values.size());
        return *this;
    }
    // [u16 v]: two bytes big-endian. Integer values below 0 carry their
    // two's complement; values above 65535 do not fit (InvalidArgument).
    Command& u16(std::int32_t v) {
        if (v > 65535 || v < -32768) doesNotFit(v, "two");
        const char two[2] = {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
        bytes_.append(two, 2);
        return *this;
    }
    // [u24 v]: three bytes big-endian; v must lie in 0..16777215.
    Command& u24(std::int32_t v) {
        if (v < 0 || v > 0xFFFFFF) doesNotFit(v, "three");
        const char three[3] = {static_cast<char>(v >> 16), static_cast<char>((v >> 8) & 0xFF),
                               static_cast<char>(v & 0xFF)};
        bytes_.append(three, 3);
        return *this;
    }
    // [SID member]: the four components of a record.
    Command& sid(const sidNo& s);
    // [SID s] / [dn t]: a caller's notation text between seams.
    Command& notation(std::string_view text);
    // [text t]: raw bytes, unchanged.
    Command& text(std::string_view raw) {
        bytes_.append(raw);
        return *this;
    }
    // [lp16 t]: u16 length, then the raw bytes.
    Command& lp16(std::string_view raw) {
        if (raw.size() > 65535) tooLong();
        u16(static_cast<std::int32_t>(raw.size()));
        bytes_.append(raw);
        return *this;
    }
    // [room counter]: 0, then the room counter as u16.
    Command& roomCounter(std::int16_t botRoomCount) {
        byte(0);
        return u16(botRoomCount);
    }
    // Raw bytes that the published composition runs through AsctoHex: the
    // host is yielded to once per byte above 200 bytes, as it would be.
    Command& textViaNotation(std::string_view raw, Host& host);
    Command& lp16ViaNotation(std::string_view raw, Host& host);

    // Room for `more` bytes beyond those composed: one allocation for a
    // command whose texts are long.
    Command& reserve(std::size_t more) {
        bytes_.reserve(bytes_.size() + more);
        return *this;
    }

    const std::string& bytes() const { return bytes_; }
    // The bytes after the five header placeholders: a part composed on its
    // own, to be placed inside another command.
    std::string_view body() const { return std::string_view(bytes_).substr(5); }
    std::string take() { return std::move(bytes_); }

private:
    static constexpr std::size_t kTypicalSize = 128;
    [[noreturn]] static void tooLong();
    [[noreturn]] static void doesNotFit(std::int32_t v, const char* bytes);

    std::string bytes_;
};

}  // namespace parleybot::codec
