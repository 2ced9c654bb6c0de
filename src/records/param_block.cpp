// Reading and re-encoding the parameter block (layout in param_block.h).
#include "records/param_block.h"

#include "codec/notation.h"
#include "codec/reader.h"
#include "parleybot/errors.h"

namespace parleybot::records {

namespace {

// The walk both forms share; `Out` sees the pieces of the re-encoding:
// count(bytes), missing(entries) for entries that find no bytes left, and
// entry(reference, value, whole) where `whole` says that the entry's five
// header bytes and all of its value were found.
template <class Out>
std::size_t walk(std::string_view in, std::size_t p, Out& out, std::size_t lastPosition,
                 WideReference wide) {
    auto check = [&](std::size_t position) {
        if (position > lastPosition) throw Overflow("parameter block: position beyond 32,767");
        return position;
    };
    const codec::Reader r(in);
    std::string_view countBytes = r.bytes(check(p), 2);
    out.count(countBytes);
    const auto n = codec::base10(countBytes);
    p = check(p + 2);
    for (std::int32_t i = 0; i < n; ++i) {
        if (p > in.size()) {
            // Every entry left finds no bytes: reference 0, an empty value,
            // five zero bytes each. Written at once, not counted out.
            const std::size_t left = static_cast<std::size_t>(n - i);
            out.missing(left);
            return check(p + 5 * left);
        }
        const auto ref = r.u24(p);
        const auto length = static_cast<std::size_t>(r.u16(check(p + 3)));
        std::string_view value = r.bytes(check(p + 5), length);
        if (ref > 65535 && wide == WideReference::fail) {
            throw InvalidArgument("parameter block: reference number above 65,535");
        }
        out.entry(ref, value, p + 4 <= in.size() && value.size() == length);
        p = check(p + 5 + value.size());
    }
    return p;
}

struct Writer {
    std::string& out;
    void count(std::string_view bytes) { out.append(bytes); }
    void missing(std::size_t entries) { out.append(5 * entries, '\0'); }
    void entry(std::int32_t ref, std::string_view value, bool) {
        out.push_back(static_cast<char>(ref >> 16));
        codec::appendU16(out, static_cast<std::uint16_t>(ref & 0xFFFF));
        codec::appendU16(out, static_cast<std::uint16_t>(value.size()));
        out.append(value);
    }
};

struct Scanner {
    bool asFound = true;
    void count(std::string_view) {}
    void missing(std::size_t) { asFound = false; }
    void entry(std::int32_t, std::string_view, bool whole) { asFound = asFound && whole; }
};

}  // namespace

std::size_t readParamBlock(std::string_view in, std::size_t p, std::string& out,
                           std::size_t lastPosition, WideReference wide) {
    Writer w{out};
    return walk(in, p, w, lastPosition, wide);
}

ParamBlockSpan scanParamBlock(std::string_view in, std::size_t p, std::size_t lastPosition,
                              WideReference wide) {
    Scanner s;
    const std::size_t next = walk(in, p, s, lastPosition, wide);
    return {next, s.asFound};
}

}  // namespace parleybot::records
