// What the field tables (settings_fields.h, records.h) are read through: a
// field's descriptor, and the spellings of a camelCase name that the command
// line and Python use, computed at compile time so no second list of names
// exists.
#pragma once

#include <cstddef>
#include <string_view>

namespace parleybot::fields {

// One field of `Owner` as its table row gives it: the member's name (the
// published name, also the JSON key) and the member itself.
template <class Owner, class T>
struct Field {
    using Type = T;
    std::string_view name;
    T Owner::*member;
};

// A name respelt at compile time; `view()` stays valid as long as the value
// (keep it in a static or inline constexpr variable).
template <std::size_t N>
struct Spelling {
    char text[N]{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {text, size}; }
};

// `prefix` then the words of a camelCase name in lower case, joined by
// `separator`: ("--", "webPort", '-') is "--web-port", ("", "signupMlId",
// '_') is "signup_ml_id".
template <std::size_t P, std::size_t N>
constexpr Spelling<P + 2 * N> joinWords(const char (&prefix)[P], const char (&camel)[N],
                                        char separator) {
    Spelling<P + 2 * N> out;
    for (std::size_t i = 0; i + 1 < P; ++i) out.text[out.size++] = prefix[i];
    for (std::size_t i = 0; i + 1 < N; ++i) {
        char c = camel[i];
        if (c >= 'A' && c <= 'Z') {
            if (i > 0) out.text[out.size++] = separator;
            c = static_cast<char>(c - 'A' + 'a');
        }
        out.text[out.size++] = c;
    }
    return out;
}

}  // namespace parleybot::fields
