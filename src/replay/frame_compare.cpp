/*
 * Matches a replayed frame against the recorded one, byte by byte or, when the recording hides the
 * passy behind a placeholder, only in the bytes that do not depend on it, and renders frames as
 * text for messages.
 */
#include "replay/frame_compare.h"

#include <cstdio>

#include "record/secret_scrub.h"
#include "record/wire_names.h"

namespace parleybot::replay {

namespace {

constexpr std::size_t kSequenceByte = 0;

bool equalAsideFromSequence(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i != kSequenceByte && a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

bool sameFrame(std::string_view recorded, std::string_view sent) {
    const auto layout = record::loginFrameLayout(recorded);
    // The placeholder must fill the rest of the frame; otherwise the passy counts as ordinary
    // bytes.
    if (layout.passyAt == std::string_view::npos || recorded.substr(layout.passyAt) != record::kSecretPlaceholder) {
        return equalAsideFromSequence(recorded, sent);
    }
    const auto sentLayout = record::loginFrameLayout(sent);
    if (sentLayout.passyAt != layout.passyAt) return false;
    // Up to the passy's length fields (and the frame's, in the header) every byte counts.
    const std::size_t lengthsAt = layout.passyAt - 3;
    for (std::size_t i = 5; i < lengthsAt; ++i) {
        if (recorded[i] != sent[i]) return false;
    }
    // With passyAt at 20, the loop compares bytes 5 to 16 and this line bytes 1 and 18.
    return recorded[1] == sent[1] && recorded[layout.passyAt - 2] == sent[layout.passyAt - 2];
}

std::string describeFrame(std::string_view frame) {
    std::string text = record::commandName(frame);
    text += " (" + std::to_string(frame.size()) + " bytes) \"";
    for (const char c : frame) {
        // Where char is signed, a byte such as 0xFF would otherwise be negative and fail to print
        // as two hex digits.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"') {
            text.push_back(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            text += hex;
        }
    }
    return text + "\"";
}

}  // namespace parleybot::replay
