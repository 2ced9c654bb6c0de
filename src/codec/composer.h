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
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "codec/notation.h"
#include "parleybot/records.h"

namespace parleybot {
class Host;
}

namespace parleybot::codec {

class Command {
public:
    // `capacity`: room for the whole command where it is known to be long,
    // so that composing it allocates once.
    explicit Command(std::uint8_t firstHeaderByte = 129, std::size_t capacity = kTypicalSize)
        : room_(reusedBuffer()) {
        // Room for the commands that carry a short text, so that composing
        // one allocates once (if at all: see reusedBuffer).
        const std::size_t wanted = capacity < kTypicalSize ? kTypicalSize : capacity;
        if (room_.size() < wanted) room_.resize(wanted);
        const char header[5] = {static_cast<char>(firstHeaderByte), 0, 0, 0, 0};
        std::memcpy(room_.data(), header, 5);
        used_ = 5;
    }
    ~Command() { keepForReuse(room_); }
    Command(Command&&) = default;
    Command& operator=(Command&&) = default;

    // One fixed byte value, 0..255.
    Command& byte(std::uint8_t v) {
        *extend(1) = static_cast<char>(v);
        return *this;
    }
    Command& bytes(std::initializer_list<std::uint8_t> values) {
        std::memcpy(extend(values.size()), values.begin(), values.size());
        return *this;
    }
    // [u16 v]: two bytes big-endian. Integer values below 0 carry their
    // two's complement; values above 65535 do not fit (InvalidArgument).
    Command& u16(std::int32_t v) {
        if (v > 65535 || v < -32768) doesNotFit(v, "two");
        char* p = extend(2);
        p[0] = static_cast<char>((v >> 8) & 0xFF);
        p[1] = static_cast<char>(v & 0xFF);
        return *this;
    }
    // [u24 v]: three bytes big-endian; v must lie in 0..16777215.
    Command& u24(std::int32_t v) {
        if (v < 0 || v > 0xFFFFFF) doesNotFit(v, "three");
        char* p = extend(3);
        p[0] = static_cast<char>(v >> 16);
        p[1] = static_cast<char>((v >> 8) & 0xFF);
        p[2] = static_cast<char>(v & 0xFF);
        return *this;
    }
    // [SID member]: the four components of a record.
    Command& sid(const sidNo& s) {
        auto fits = [](std::int16_t v) { return v >= 0 && v <= 255; };
        if (!(fits(s.SidNo1) && fits(s.SidNo2) && fits(s.SidNo3) && fits(s.SidNo4))) {
            return sidNotBytes(s);
        }
        char* p = extend(4);
        p[0] = static_cast<char>(s.SidNo1);
        p[1] = static_cast<char>(s.SidNo2);
        p[2] = static_cast<char>(s.SidNo3);
        p[3] = static_cast<char>(s.SidNo4);
        return *this;
    }
    // [SID s] / [dn t]: a caller's notation text between seams.
    Command& notation(std::string_view text);
    // [text t]: raw bytes, unchanged.
    Command& text(std::string_view raw) {
        if (!raw.empty()) std::memcpy(extend(raw.size()), raw.data(), raw.size());
        return *this;
    }
    // [lp16 t]: u16 length, then the raw bytes.
    Command& lp16(std::string_view raw) {
        if (raw.size() > 65535) tooLong();
        u16(static_cast<std::int32_t>(raw.size()));
        return text(raw);
    }
    // [room counter]: 0, then the room counter as u16.
    Command& roomCounter(std::int16_t botRoomCount) {
        byte(0);
        return u16(botRoomCount);
    }
    // Raw bytes that the published composition runs through AsctoHex: the
    // host is yielded to once per byte above 200 bytes, as it would be.
    Command& textViaNotation(std::string_view raw, Host& host) {
        text(raw);
        if (notationYields(raw.size())) yieldAsNotation(host, raw.size());
        return *this;
    }
    Command& lp16ViaNotation(std::string_view raw, Host& host) {
        lp16(raw);
        if (notationYields(raw.size())) yieldAsNotation(host, raw.size());
        return *this;
    }

    // Room for `more` bytes beyond those composed: one allocation for a
    // command whose texts are long.
    Command& reserve(std::size_t more) {
        if (room_.size() - used_ < more) room_.resize(used_ + more);
        return *this;
    }

    // The bytes composed so far.
    std::string_view bytes() const { return {room_.data(), used_}; }
    // The bytes after the five header placeholders: a part composed on its
    // own, to be placed inside another command.
    std::string_view body() const { return bytes().substr(5); }
    std::string take() {
        room_.resize(used_);
        used_ = 0;
        return std::move(room_);
    }
    // The composed frame, for stamping in place and writing; the command
    // keeps its buffer (for the next command).
    std::span<char> frame() { return {room_.data(), used_}; }

private:
    static constexpr std::size_t kTypicalSize = 128;
    [[noreturn]] static void tooLong();
    [[noreturn]] static void doesNotFit(std::int32_t v, const char* bytes);
    Command& sidNotBytes(const sidNo& s);

    // The next n bytes of the command, to be written.
    char* extend(std::size_t n) {
        if (room_.size() - used_ < n) grow(n);
        char* p = room_.data() + used_;
        used_ += n;
        return p;
    }
    void grow(std::size_t n);

    // Every command would otherwise allocate its buffer and free it once
    // sent. The thread keeps the buffer of the last command it finished and
    // hands it to the next one; a command composed while another one is (in
    // a yield of its composition or of its sending) finds none and
    // allocates its own. Buffers grown past a few KiB are not kept.
    static std::string reusedBuffer();
    static void keepForReuse(std::string& buffer);

    // The command is the first used_ bytes; the rest is room, written
    // before it is counted.
    std::string room_;
    std::size_t used_ = 0;
};

}  // namespace parleybot::codec
