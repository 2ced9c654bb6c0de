/*
 * Turns each byte into the character of the same number, written as UTF-8, and back again. Bytes
 * below 0x80 stay single and the others take two, so any byte string survives the round trip,
 * while the way back refuses whatever the way out could not have written.
 */
#include "record/byte_text.h"

namespace parleybot::record {

std::string utf8FromBytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            text.push_back(c);
        } else {
            // Byte E9 becomes C3 A9: its top two bits go into the lead byte, the low six into the
            // continuation.
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

std::optional<std::string> bytesFromUtf8(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes.push_back(static_cast<char>(lead));
            continue;
        }
        // Only U+0080..U+00FF: a lead byte C2 or C3 and one continuation.
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[++i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // C3 A9 gives (3 << 6) | 0x29 = E9.
        bytes.push_back(static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F)));
    }
    return bytes;
}

}  // namespace parleybot::record
