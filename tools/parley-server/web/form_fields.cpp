/*
 * Splits a form body at "&" and the first "=", and only then decodes each half, so an encoded
 * "%26" or "%3D" stays part of its name or value.
 */
#include "web/form_fields.h"

#include <string>

namespace parley::server::web {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

Fields formFields(std::string_view body) {
    Fields out;
    while (!body.empty()) {
        const auto amp = body.find('&');
        const std::string_view item = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        // Skips the gap in "a=1&&b=2", which would otherwise add a field with an empty name.
        if (item.empty()) continue;
        const auto eq = item.find('=');
        out.emplace(decoded(item.substr(0, eq)),
                    eq == std::string_view::npos ? std::string() : decoded(item.substr(eq + 1)));
    }
    return out;
}

}  // namespace parley::server::web
