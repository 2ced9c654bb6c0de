/*
 * Splits a chat line into a prefix, a lowercased command name and its arguments. parseCommandLine
 * picks the longest matching prefix and passes its length to parseAfterPrefix, which cuts out the
 * name and lets readArguments fill args and rests side by side. A nullopt means the line is no
 * command at all; wrong quoting still gives a command, with its error set and both lists empty.
 */
#include "parleybot/chat_commands/command_line.h"

#include <algorithm>

namespace parleybot::chat_commands {

namespace {

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 letters stay as they are and the
// length never changes.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trimTrailing(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::size_t skipBlanks(std::string_view s, std::size_t p) {
    while (p < s.size() && isBlank(s[p])) ++p;
    return p;
}

// Reads the quoted argument whose opening quote is at `p`; returns the
// position after the closing quote, or nullopt when it stays open.
std::optional<std::size_t> readQuoted(std::string_view s, std::size_t p, std::string& arg) {
    for (++p; p < s.size(); ++p) {
        const char c = s[p];
        if (c == '"') return p + 1;
        // A backslash escapes only a quote or another backslash; before anything else it is kept,
        // so "C:\dir" in quotes stays whole.
        if (c == '\\' && p + 1 < s.size() && (s[p + 1] == '"' || s[p + 1] == '\\')) {
            arg.push_back(s[++p]);
        } else {
            arg.push_back(c);
        }
    }
    return std::nullopt;
}

// Splits the arguments of `s` from `p` on; false with `error` set when the
// quoting is wrong.
bool readArguments(std::string_view s, std::size_t p, CommandLine& out) {
    const std::string_view line = trimTrailing(s);
    for (p = skipBlanks(line, p); p < line.size(); p = skipBlanks(line, p)) {
        // rests[i] is the raw line from argument i on, quotes and inner spacing included: the
        // arguments "a b"  c give args a b and c, but rests[0] is still "a b"  c. One entry is
        // pushed per argument, so the same index serves both lists.
        out.rests.emplace_back(line.substr(p));
        std::string arg;
        // A quote opens an argument only at its start; inside a word, as in a"b, it is an ordinary
        // character.
        if (line[p] == '"') {
            const std::optional<std::size_t> end = readQuoted(line, p, arg);
            if (!end) return out.error = "unterminated_quote", false;
            if (*end < line.size() && !isBlank(line[*end])) return out.error = "text_after_quote", false;
            p = *end;
        } else {
            const std::size_t start = p;
            while (p < line.size() && !isBlank(line[p])) ++p;
            arg = line.substr(start, p - start);
        }
        out.args.push_back(std::move(arg));
    }
    return true;
}

}  // namespace

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string asciiLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

std::optional<std::size_t> matchPrefix(std::string_view line, const std::vector<std::string>& prefixes) {
    std::optional<std::size_t> best;
    for (const std::string& prefix : prefixes) {
        // Only a strictly longer prefix replaces the best so far: with "!" and "!!", the line
        // "!!roll" matches 2 characters, whatever their order in the list.
        if (prefix.size() > line.size() || (best && prefix.size() <= *best)) continue;
        if (asciiLower(line.substr(0, prefix.size())) == asciiLower(prefix)) best = prefix.size();
    }
    return best;
}

std::optional<CommandLine> parseAfterPrefix(std::string_view line, std::size_t prefixLength) {
    if (prefixLength > line.size()) return std::nullopt;
    std::size_t p = prefixLength;
    // The name must follow the prefix at once: "! roll" and a lone "!" are no commands.
    if (p == line.size() || isBlank(line[p])) return std::nullopt;
    const std::size_t nameStart = p;
    while (p < line.size() && !isBlank(line[p])) ++p;
    CommandLine out;
    out.name = asciiLower(line.substr(nameStart, p - nameStart));
    out.rest = trimTrailing(line.substr(skipBlanks(line, p)));
    if (!readArguments(line, p, out)) {
        // Arguments read before the bad quote are dropped; name, rest and error stay for the
        // caller.
        out.args.clear();
        out.rests.clear();
    }
    return out;
}

std::optional<CommandLine> parseCommandLine(std::string_view line, const std::vector<std::string>& prefixes) {
    const std::optional<std::size_t> prefix = matchPrefix(line, prefixes);
    if (!prefix) return std::nullopt;
    return parseAfterPrefix(line, *prefix);
}

}  // namespace parleybot::chat_commands
