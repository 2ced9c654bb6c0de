/*
 * Converts between raw bytes and the UTF-8 form of the characters U+0000 to U+00FF, one character
 * per byte. Any byte string survives the way there and back unchanged, while the way back refuses
 * text that no byte string could have produced.
 */
#include "json_bytes.h"

#include "request_error.h"

namespace parleybot::cli {

std::string utf8FromBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            // Byte E9 becomes C3 A9: its top two bits go into the lead, the lower six into the
            // second byte.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

std::string bytesFromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Two-byte sequences C2 80..C3 BF are exactly U+0080..U+00FF; every
        // longer sequence (or C4..DF) is a character no byte can hold.
        if (lead == 0xC2 || lead == 0xC3) {
            if (i + 1 >= utf8.size() || (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) != 0x80)
                throw RequestError::bad("a string is not valid UTF-8");
            const auto cont = static_cast<unsigned char>(utf8[i + 1]);
            // C3 A9 gives C0 | 29, which is E9 again.
            out.push_back(static_cast<char>(((lead & 0x1F) << 6) | (cont & 0x3F)));
            i += 2;
            continue;
        }
        // Each character read so far gave one byte, so the output size plus one is the character's
        // position, counted from 1.
        if (lead >= 0xC4 && lead <= 0xF4)
            throw RequestError::invalid(
                "a byte string holds a character above U+00FF at character " +
                std::to_string(out.size() + 1));
        throw RequestError::bad("a string is not valid UTF-8");
    }
    return out;
}

}  // namespace parleybot::cli
