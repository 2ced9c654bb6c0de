/*
 * Turns a web server's answer into short text for a person: its status as one phrase, its page as
 * one line. The page is first narrowed to what follows the body tag, then walked once, byte by
 * byte, dropping tags, decoding a few entities and folding white space.
 */
#include "login_outcome.h"

#include <array>
#include <cctype>
#include <utility>

namespace parleybot::cli {

namespace {

constexpr std::size_t kAnswerLimit = 300;

constexpr std::array<std::pair<std::string_view, char>, 6> kEntities{{
    {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '},
}};

// The prefix must be given in lower case, since only the text is lowered.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The part after the <body ...> tag, or the whole page without one.
std::string_view bodyOf(std::string_view page) {
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        if (!startsWithIgnoringCase(page.substr(at), "<body")) continue;
        const std::size_t end = page.find('>', at);
        // A body tag that never closes leaves no text at all.
        return end == std::string_view::npos ? std::string_view() : page.substr(end + 1);
    }
    return page;
}

}  // namespace

std::string statusLine(const WebFlowOutcome& o) {
    if (o.httpStatus == 0) return "no status line";
    std::string line = std::to_string(o.httpStatus);
    if (!o.reason.empty()) line.append(" ").append(o.reason);
    return line;
}

std::string answerText(std::string_view page) {
    const std::string_view body = bodyOf(page);
    std::string out;
    bool inTag = false, space = false;
    auto put = [&](char c) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            return;
        }
        // A blank is written only when a visible character follows, so the result neither starts
        // nor ends with one and runs collapse.
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    };
    for (std::size_t i = 0; i < body.size() && out.size() < kAnswerLimit; ++i) {
        const char c = body[i];
        if (inTag) {
            inTag = c != '>';
            if (!inTag) space = !out.empty();  // a tag separates words
            continue;
        }
        if (c == '<') {
            inTag = true;
            continue;
        }
        bool entity = false;
        if (c == '&') {
            for (const auto& [name, value] : kEntities) {
                if (body.substr(i, name.size()) != name) continue;
                // The decoded character is not scanned again: "&amp;lt;" gives "&lt;", and a
                // decoded '<' opens no tag.
                put(value);
                // The loop adds the last step itself, so the four bytes of "&lt;" move i by 3
                // here.
                i += name.size() - 1;
                entity = true;
                break;
            }
        }
        if (!entity) put(c);
    }
    return out;
}

}  // namespace parleybot::cli
