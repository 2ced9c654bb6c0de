// How a line of talk becomes a command: the rules every router of ours
// follows (C++, Python and host mode), held by the table of cases in
// tests/data/command_lines.json, which every implementation reads.
//
// - Blanks are space, tab, CR and LF; nothing else (a no-break space is a
//   character like any other).
// - A command line starts with a prefix, at its very first character. Given
//   several prefixes, the longest that matches wins. Prefixes are matched
//   ignoring ASCII case ("BOT:" matches "bot:"). An empty prefix matches
//   every line.
// - The command's name follows the prefix at once and runs to the next blank.
//   A prefix followed by a blank or by nothing is no command (people say "!"
//   and "! really"). The name is given with ASCII letters in lower case;
//   other characters (a Latin-1 capital, a quote) are kept as they are.
// - Arguments are separated by runs of blanks and keep their case. An
//   argument that begins with a double quote runs to the next unescaped
//   double quote: inside it, \" is a quote, \\ a backslash, and a backslash
//   before anything else stays as it is; blanks inside are kept. A quote
//   inside a word, a backslash outside quotes and single quotes are
//   ordinary characters. An empty quoted argument ("") is an argument.
// - Errors: a quote left open (unterminated_quote), or a character other
//   than a blank right after a closing quote (text_after_quote). The name is
//   still given, so the command's usage can answer; there are no arguments.
// - rest is the text after the name with leading and trailing blanks
//   dropped, quotes untouched. rests[i] is the raw text from the start of
//   argument i to the end of the line, trailing blanks dropped: a
//   rest-of-line argument after i others takes rests[i].
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parleybot::chat_commands {

struct CommandLine {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> rests;
    std::string rest;
    std::string error;  ///< empty, "unterminated_quote" or "text_after_quote"
};

/// The length of the longest of `prefixes` that `line` starts with
/// (ignoring ASCII case), or nullopt.
std::optional<std::size_t> matchPrefix(std::string_view line, const std::vector<std::string>& prefixes);

/// The command in `line` once a prefix of `prefixLength` characters has
/// matched; nullopt when a blank or nothing follows the prefix.
std::optional<CommandLine> parseAfterPrefix(std::string_view line, std::size_t prefixLength);

/// Both steps: nullopt when `line` is no command.
std::optional<CommandLine> parseCommandLine(std::string_view line, const std::vector<std::string>& prefixes);

bool isBlank(char c);
/// ASCII letters in lower case, every other byte as it is.
std::string asciiLower(std::string_view text);

}  // namespace parleybot::chat_commands
