// SID conversions, length-prefixed texts and the blank search record.
#include "codec/sid.h"

#include "codec/notation.h"
#include "parleybot/errors.h"

namespace parleybot::codec {

// Turns SIDs into text, records and wire bytes, and prefixes texts with their length, without
// keeping state between calls. Text reaches a record by way of bytes: sidFromText runs the
// notation reader and sidSet takes the first four bytes of the result. sidBytes goes back directly
// when the fields fit in bytes, otherwise through sidText and the notation.
std::string sidText(const sidNo& s) {
    std::string text;
    text.reserve(16);
    appendSignedDecimal(text, s.SidNo1);
    appendSignedDecimal(text, s.SidNo2);
    appendSignedDecimal(text, s.SidNo3);
    appendSignedDecimal(text, s.SidNo4);
    text.erase(0, 1);  // the first number's sign
    return text;
}

sidNo sidSet(std::string_view b) {
    if (b.size() < 4) throw InvalidArgument("sidSet: a SID needs four bytes");
    // Going through unsigned char keeps bytes from 128 up positive where char is signed: 200 stays
    // 200 instead of becoming -56.
    auto at = [&](std::size_t i) { return static_cast<std::int16_t>(static_cast<unsigned char>(b[i])); };
    return sidNo{at(0), at(1), at(2), at(3)};
}

sidNo sidFromText(std::string_view text) { return sidSet(Vpdata(text)); }

std::string sidBytes(const sidNo& s) {
    auto fits = [](std::int16_t v) { return v >= 0 && v <= 255; };
    if (fits(s.SidNo1) && fits(s.SidNo2) && fits(s.SidNo3) && fits(s.SidNo4)) {
        return {static_cast<char>(s.SidNo1), static_cast<char>(s.SidNo2),
                static_cast<char>(s.SidNo3), static_cast<char>(s.SidNo4)};
    }
    return Vpdata(sidText(s));  // what the notation makes of out-of-range fields
}

std::string sidTextOfBytes(std::string_view fourBytes) {
    return std::string(SidText(fourBytes).view());
}

std::string vpString(std::int16_t stringlen, std::string_view Txt, bool dropifEmpty) {
    // Without the flag an empty text still yields its length field, one or two zero bytes.
    if (Txt.empty() && dropifEmpty) return {};
    std::string out;
    if (stringlen == 1) {
        // Checked before the narrowing cast, which would turn a length of 256 into 0.
        if (Txt.size() > 255) throw InvalidArgument("vpString: text longer than 255 bytes");
        out.push_back(static_cast<char>(Txt.size()));
    } else if (stringlen == 2) {
        if (Txt.size() > 65535) throw InvalidArgument("vpString: text longer than 65535 bytes");
        appendU16(out, static_cast<std::uint16_t>(Txt.size()));
    } else {
        return {};
    }
    out.append(Txt);
    return out;
}

LocatedUser blankLocatedUser() {
    LocatedUser u;
    u.sID = "0 0 0 0";
    u.parentSid = "0 0 0 0";
    return u;
}

}  // namespace parleybot::codec
