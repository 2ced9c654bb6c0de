// Reading and re-encoding the parameter block (layout in param_block.h).
#include "records/param_block.h"

#include "codec/notation.h"
#include "inbound/reader.h"
#include "parleybot/errors.h"

namespace parleybot::records {

std::size_t readParamBlock(std::string_view in, std::size_t p, std::string& out,
                           std::size_t lastPosition, WideReference wide) {
    auto check = [&](std::size_t position) {
        if (position > lastPosition) throw Overflow("parameter block: position beyond 32,767");
        return position;
    };
    const inbound::Reader r(in);
    std::string_view countBytes = r.bytes(check(p), 2);
    out.append(countBytes);
    const auto n = codec::base10(countBytes);
    p = check(p + 2);
    for (std::int32_t i = 0; i < n; ++i) {
        if (p > in.size()) {
            // Every entry left finds no bytes: reference 0, an empty value,
            // five zero bytes each. Written at once, not counted out.
            const std::size_t left = static_cast<std::size_t>(n - i);
            out.append(5 * left, '\0');
            return check(p + 5 * left);
        }
        const auto ref = r.u24(p);
        const auto length = static_cast<std::size_t>(r.u16(check(p + 3)));
        std::string_view value = r.bytes(check(p + 5), length);
        if (ref > 65535 && wide == WideReference::fail) {
            throw InvalidArgument("parameter block: reference number above 65,535");
        }
        out.push_back(static_cast<char>(ref >> 16));
        codec::appendU16(out, static_cast<std::uint16_t>(ref & 0xFFFF));
        codec::appendU16(out, static_cast<std::uint16_t>(value.size()));
        out.append(value);
        p = check(p + 5 + value.size());
    }
    return p;
}

}  // namespace parleybot::records
