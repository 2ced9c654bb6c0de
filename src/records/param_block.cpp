#include "records/param_block.h"

#include "codec/notation.h"
#include "parleybot/errors.h"

namespace parleybot::records {

namespace {

std::string_view take(std::string_view in, std::size_t p, std::size_t n) {
    if (p == 0 || p > in.size()) return {};
    return in.substr(p - 1, n);
}

void append16(std::string& out, std::size_t v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

}  // namespace

std::size_t readParamBlock(std::string_view in, std::size_t p, std::string& out,
                           std::size_t lastPosition, WideReference wide) {
    auto check = [&](std::size_t position) {
        if (position > lastPosition) throw Overflow("parameter block: position beyond 32,767");
        return position;
    };
    std::string_view countBytes = take(in, check(p), 2);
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
        const auto ref = codec::base10(take(in, p, 3));
        const auto length = static_cast<std::size_t>(codec::base10(take(in, check(p + 3), 2)));
        std::string_view value = take(in, check(p + 5), length);
        if (ref > 65535 && wide == WideReference::fail) {
            throw InvalidArgument("parameter block: reference number above 65,535");
        }
        out.push_back(static_cast<char>(ref >> 16));
        append16(out, static_cast<std::size_t>(ref & 0xFFFF));
        append16(out, value.size());
        out.append(value);
        p = check(p + 5 + value.size());
    }
    return p;
}

}  // namespace parleybot::records
