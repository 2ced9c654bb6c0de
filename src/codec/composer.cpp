// Outbound commands composed as bytes (rules in composer.h).
#include "codec/composer.h"

#include "codec/notation.h"
#include "codec/sid.h"
#include "parleybot/errors.h"
#include "parleybot/host.h"

namespace parleybot::codec {

Command::Command(std::uint8_t firstHeaderByte) {
    bytes_.reserve(64);
    bytes_.push_back(static_cast<char>(firstHeaderByte));
    bytes_.append(4, '\0');
}

Command& Command::byte(std::uint8_t v) {
    bytes_.push_back(static_cast<char>(v));
    return *this;
}

Command& Command::bytes(std::initializer_list<std::uint8_t> values) {
    for (auto v : values) bytes_.push_back(static_cast<char>(v));
    return *this;
}

Command& Command::u16(std::int32_t v) {
    if (v > 65535) throw InvalidArgument("value does not fit two bytes: " + std::to_string(v));
    if (v < -32768) throw InvalidArgument("value does not fit two bytes: " + std::to_string(v));
    appendU16(bytes_, static_cast<std::uint16_t>(v));
    return *this;
}

Command& Command::u24(std::int32_t v) {
    if (v < 0 || v > 0xFFFFFF) {
        throw InvalidArgument("value does not fit three bytes: " + std::to_string(v));
    }
    bytes_.push_back(static_cast<char>(v >> 16));
    bytes_.push_back(static_cast<char>((v >> 8) & 0xFF));
    bytes_.push_back(static_cast<char>(v & 0xFF));
    return *this;
}

Command& Command::sid(const sidNo& s) {
    bytes_.append(sidBytes(s));
    return *this;
}

Command& Command::notation(std::string_view text) {
    appendVpdata(bytes_, text);
    return *this;
}

Command& Command::text(std::string_view raw) {
    bytes_.append(raw);
    return *this;
}

Command& Command::lp16(std::string_view raw) {
    if (raw.size() > 65535) throw InvalidArgument("text longer than 65535 bytes");
    u16(static_cast<std::int32_t>(raw.size()));
    bytes_.append(raw);
    return *this;
}

Command& Command::roomCounter(std::int16_t botRoomCount) {
    byte(0);
    return u16(botRoomCount);
}

Command& Command::textViaNotation(std::string_view raw, Host& host) {
    bytes_.append(raw);
    yieldAsNotation(host, raw.size());
    return *this;
}

Command& Command::lp16ViaNotation(std::string_view raw, Host& host) {
    lp16(raw);
    yieldAsNotation(host, raw.size());
    return *this;
}

}  // namespace parleybot::codec
