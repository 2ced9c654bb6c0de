// Outbound commands composed as bytes (rules in composer.h).
#include "codec/composer.h"

#include "codec/notation.h"
#include "codec/sid.h"
#include "parleybot/errors.h"
#include "parleybot/host.h"

namespace parleybot::codec {

void Command::doesNotFit(std::int32_t v, const char* bytes) {
    throw InvalidArgument(std::string("value does not fit ") + bytes + " bytes: " + std::to_string(v));
}

Command& Command::sid(const sidNo& s) {
    auto fits = [](std::int16_t v) { return v >= 0 && v <= 255; };
    if (fits(s.SidNo1) && fits(s.SidNo2) && fits(s.SidNo3) && fits(s.SidNo4)) {
        return bytes({static_cast<std::uint8_t>(s.SidNo1), static_cast<std::uint8_t>(s.SidNo2),
                      static_cast<std::uint8_t>(s.SidNo3), static_cast<std::uint8_t>(s.SidNo4)});
    }
    bytes_.append(sidBytes(s));
    return *this;
}

Command& Command::notation(std::string_view text) {
    appendVpdata(bytes_, text);
    return *this;
}

void Command::tooLong() { throw InvalidArgument("text longer than 65535 bytes"); }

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
