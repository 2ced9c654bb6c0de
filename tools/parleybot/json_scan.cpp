// Theory of operation: one pass over the bytes. Outside strings, { and [
// open a level and } and ] close one. A string at level 1 that is followed
// by a colon is a key of the request object; when it is "id", the value
// runs from the colon to the next comma or closing brace at level 1.
#include "json_scan.h"

#include <nlohmann/json.hpp>

namespace parleybot::cli {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Whether a quoted key (quotes included) names "id", escapes decoded.
bool isIdKey(std::string_view quoted) {
    if (quoted == "\"id\"") return true;
    if (quoted.find('\\') == std::string_view::npos) return false;
    try {
        return nlohmann::json::parse(quoted) == "id";
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace

LineScan scanLine(std::string_view line, std::size_t maxDepth) {
    LineScan scan;
    std::size_t depth = 0;
    std::size_t lastKeyStart = 0, lastKeyEnd = 0;  // the last string at level 1, quotes included
    bool lastStringAtTop = false;
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t idValueStart = kNone;  // where the value of an "id" key begins

    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            const std::size_t start = i;
            for (++i; i < line.size() && line[i] != '"'; ++i)
                if (line[i] == '\\') ++i;
            lastStringAtTop = depth == 1;
            lastKeyStart = start;
            lastKeyEnd = i < line.size() ? i + 1 : line.size();
            continue;
        }
        if (blank(c)) continue;
        if (c == ':' && depth == 1 && lastStringAtTop) {
            if (isIdKey(line.substr(lastKeyStart, lastKeyEnd - lastKeyStart)))
                idValueStart = i + 1;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) {
                scan.tooDeep = true;
                return scan;
            }
        } else if (c == '}' || c == ']' || c == ',') {
            if (depth == 1 && idValueStart != kNone && (c == ',' || c == '}')) {
                scan.rawId = trimmed(line.substr(idValueStart, i - idValueStart));
                idValueStart = kNone;
            }
            if (c != ',' && depth > 0) --depth;
        }
        lastStringAtTop = false;
    }
    return scan;
}

}  // namespace parleybot::cli
