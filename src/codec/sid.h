// SIDs in their three forms (record, four wire bytes, "1 2 3 4" text),
// length-prefixed texts and the blank search-result record.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/notation.h"
#include "parleybot/records.h"

namespace parleybot::codec {

// "1 2 3 4": the signed decimal texts joined, first character dropped.
std::string sidText(const sidNo& theSidNo);
// The record from the first four bytes of the wire form; InvalidArgument
// when fewer than four bytes are given.
sidNo sidSet(std::string_view theSidNo);
// The record from a SID text (through the notation reader).
sidNo sidFromText(std::string_view text);
// The four wire bytes of a record (components must be bytes).
std::string sidBytes(const sidNo& sid);
// The SID text of four raw bytes (fewer bytes give fewer numbers).
std::string sidTextOfBytes(std::string_view fourBytes);

// sidTextOfBytes held in place, for a handler that only raises it.
class SidText {
public:
    SidText() = default;
    explicit SidText(std::string_view fourBytes)
        : size_(writePlainNotation(text_, fourBytes.substr(0, 4))) {}
    std::string_view view() const { return {text_, size_}; }

private:
    char text_[4 * kPlainNotationRoom + kPlainNotationSlack] = {};
    std::size_t size_ = 0;
};

// The SID text of the bytes asked for last, kept with them: a stream of
// events from one occupant writes it once, and hands out a view of the text
// written long before (no copy: a reader of a text just written number by
// number would wait for each of those small stores; one of a text kept does
// not). The view is valid until the next call.
class LastSidText {
public:
    std::string_view of(std::string_view fourBytes) {
        const std::uint64_t key = keyOf(fourBytes.substr(0, 4));
        if (key != key_) {
            text_ = SidText(fourBytes);
            key_ = key;
        }
        return text_.view();
    }

private:
    // The bytes and how many there are: a shorter field never matches a longer one.
    static std::uint64_t keyOf(std::string_view bytes) {
        std::uint64_t key = std::uint64_t{bytes.size()} << 40;
        if (bytes.size() == 4) {  // every field a command holds whole: one load
            std::uint32_t four;
            std::memcpy(&four, bytes.data(), 4);
            return key | four;
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            key |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
        }
        return key;
    }
    std::uint64_t key_ = ~std::uint64_t{0};  // no bytes give it
    SidText text_;
};

// Length-prefixed text: form 1 (one length byte) or form 2 (two bytes,
// big-endian). Any other form gives an empty result.
std::string vpString(std::int16_t stringlen, std::string_view Txt, bool dropifEmpty = false);

LocatedUser blankLocatedUser();

}  // namespace parleybot::codec
