// Copying decoded bytes into a record's text field that is reused from one
// record to the next (the occupants of a listing fill one record each in
// turn). The field's memory is kept: within its capacity no allocation and
// no general replace runs, and a field of up to 64 bytes (every field of a
// typical occupant, the whole entity included) is copied inline in a few
// overlapping word moves.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace parleybot::codec {

namespace detail {

// n bytes at `from` to `to`, moved as the first and the last `Size` of them
// (which overlap when n < 2 * Size); both loads come before the stores.
template <std::size_t Size>
[[gnu::always_inline]] inline void copyEnds(char* to, const char* from, std::size_t n) {
    char head[Size], tail[Size];
    std::memcpy(head, from, Size);
    std::memcpy(tail, from + n - Size, Size);
    std::memcpy(to, head, Size);
    std::memcpy(to + n - Size, tail, Size);
}

// Copies n (at most Max, which is 16 or 64) bytes; every load happens
// before any store.
template <std::size_t Max>
[[gnu::always_inline]] inline void copyShort(char* to, const char* from, std::size_t n) {
    static_assert(Max == 16 || Max == 64);
    if constexpr (Max == 64) {
        if (n > 32) return copyEnds<32>(to, from, n);
        if (n > 16) return copyEnds<16>(to, from, n);
    }
    if (n >= 8) {
        copyEnds<8>(to, from, n);
    } else if (n >= 4) {
        copyEnds<4>(to, from, n);
    } else if (n > 0) {
        const char first = from[0], middle = from[n / 2], last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    }
}

}  // namespace detail

// field = bytes. `bytes` must not lie in field's own memory. Fields known to
// be short (at most 16 bytes, a SID text) say so with Inline = 16.
template <std::size_t Inline = 64>
[[gnu::always_inline]] inline void assignField(std::string& field, std::string_view bytes) {
    const std::size_t n = bytes.size();
    // A reused record's field mostly keeps its size from one record to the
    // next: then only the bytes are copied.
    if (n != field.size()) [[unlikely]] {
        if (n > field.capacity()) {
            field.assign(bytes);
            return;
        }
        field.resize(n);
    }
    if (n <= Inline) {
        detail::copyShort<Inline>(field.data(), bytes.data(), n);
    } else {
        std::memcpy(field.data(), bytes.data(), n);
    }
}

}  // namespace parleybot::codec
