// Reading inbound bytes (a command, a record) by position.
//
// Positions count from 1 at the first header byte, so a payload starts at
// byte 6. Reading never fails: "n bytes at p" takes at most n bytes, fewer
// where the command ends, none past its end; a number reads big-endian from
// the bytes actually taken (none read as 0); a text is a 16-bit length at p
// and that many bytes after it, and the position after it adds only the bytes
// actually taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/notation.h"
#include "codec/sid.h"

namespace parleybot::codec {

class Reader {
public:
    explicit Reader(std::string_view command) : cmd_(command) {}

    std::size_t size() const { return cmd_.size(); }
    std::string_view all() const { return cmd_; }

    // n bytes at p (1-based); fewer where the command ends.
    std::string_view bytes(std::size_t p, std::size_t n) const {
        if (p == 0 || p > cmd_.size()) return {};
        const std::size_t left = cmd_.size() - (p - 1);
        return {cmd_.data() + (p - 1), n < left ? n : left};
    }
    // All bytes from p on.
    std::string_view from(std::size_t p) const { return bytes(p, cmd_.size()); }
    std::uint8_t byte(std::size_t p) const {
        return p != 0 && p <= cmd_.size() ? at(p) : 0;
    }
    // Numbers the command holds whole are read at once.
    std::int32_t u16(std::size_t p) const {
        if (p != 0 && p < cmd_.size()) return codec::bigEndian16(cmd_.data() + (p - 1));
        return codec::base10(bytes(p, 2));
    }
    std::int32_t u24(std::size_t p) const {
        if (p != 0 && p + 1 < cmd_.size()) return (at(p) << 16) | (at(p + 1) << 8) | at(p + 2);
        return codec::base10(bytes(p, 3));
    }

    struct Field {
        std::string_view text;
        std::size_t next;  // the position after the field
    };
    // The text at p: a 16-bit length, then that many bytes.
    Field text(std::size_t p) const {
        std::size_t taken = bytes(p, 2).size();
        std::string_view body = bytes(p + 2, static_cast<std::size_t>(u16(p)));
        return {body, p + taken + body.size()};
    }
    // The SID text of the 4 bytes at p ("0 0 0 0"; fewer bytes, fewer numbers).
    std::string sidText(std::size_t p) const { return codec::sidTextOfBytes(bytes(p, 4)); }

    // True when bytes p.. equal `expected` exactly (and the command holds them).
    bool matches(std::size_t p, std::string_view expected) const {
        return p != 0 && p - 1 + expected.size() <= cmd_.size() &&
               cmd_.substr(p - 1, expected.size()) == expected;
    }

private:
    // The byte at 1-based p, which the command holds.
    std::uint8_t at(std::size_t p) const { return static_cast<std::uint8_t>(cmd_[p - 1]); }

    std::string_view cmd_;
};

// A 16-bit wire value in an Integer field or argument: its two's complement,
// so the same 16 bits re-encode to the same wire bytes.
inline std::int16_t asInteger(std::int32_t wire16) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(wire16));
}

}  // namespace parleybot::codec
