/*
 * Labels a frame by its code byte: the login codes are answered first, any other is looked up in
 * the catalogue, and the methods of the matching entries are joined without repeats.
 */
#include "record/wire_names.h"

#include "commands/catalogue.h"

namespace parleybot::record {

namespace {

constexpr std::size_t kCodeAt = 6;       // after the header and a zero byte
constexpr std::size_t kSubCodeAt = 15;   // in-room: after the room counter and the actor
constexpr unsigned char kKeyAnswerCode = 0;
constexpr unsigned char kLoginCode = 11;
constexpr unsigned char kIdentityCode = 13;

unsigned char byteAt(std::string_view bytes, std::size_t at) {
    // Past the end reads as 0, so an in-room frame of 15 bytes or fewer matches entries whose sub
    // is 0.
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
}

void addName(std::string& names, std::string_view name) {
    for (std::size_t at = 0; at < names.size();) {
        std::size_t end = names.find('|', at);
        if (end == std::string::npos) end = names.size();
        // Whole names are compared, so "ab" is still added after "abc".
        if (std::string_view(names).substr(at, end - at) == name) return;
        at = end + 1;
    }
    if (!names.empty()) names += '|';
    names += name;
}

}  // namespace

std::string commandName(std::string_view frame) {
    // Without this, a frame too short for a code would read as 0, the key answer.
    if (frame.size() <= kCodeAt) return "";
    const unsigned char code = byteAt(frame, kCodeAt);
    switch (code) {
        case kKeyAnswerCode: return "login key answer";
        case kLoginCode: return "login";
        case kIdentityCode: return "login identity";
        default: break;
    }
    std::string names;
    for (const auto& e : commands::kCatalogue) {
        if (e.code != code) continue;
        if (e.family == commands::Family::inRoom && e.sub != byteAt(frame, kSubCodeAt)) continue;
        addName(names, e.method);
    }
    return names;
}

}  // namespace parleybot::record
