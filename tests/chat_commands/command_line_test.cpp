// Every case of the shared table of command lines (tests/data/command_lines.json),
// which the Python router reads too. Its texts are Latin-1: one JSON
// character per byte.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "parleybot/chat_commands/command_line.h"

namespace parleybot::chat_commands {
namespace {

// The JSON library hands texts over as UTF-8, while the parser is compared on single bytes, so
// this folds each two-byte sequence back into one. For é, the bytes C3 A9 give (0x03 << 6) | 0x29
// = 0xE9.
std::string latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {  // two-byte sequences only: the table stays below U+0100
            // The increment also consumes the continuation byte, so the loop resumes at the next
            // character.
            out.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
        }
    }
    return out;
}

// Accepts one string or an array of strings, so a case may give a lone prefix without wrapping it
// in a list.
std::vector<std::string> texts(const nlohmann::json& j) {
    std::vector<std::string> out;
    if (j.is_string()) return {latin1(j.get<std::string>())};
    for (const auto& t : j) out.push_back(latin1(t.get<std::string>()));
    return out;
}

nlohmann::json table() {
    std::ifstream in(PARLEYBOT_SOURCE_DIR "/tests/data/command_lines.json");
    return nlohmann::json::parse(in);
}

TEST(CommandLine, EveryCaseOfTheSharedTable) {
    const nlohmann::json cases = table();
    // Without this floor, an empty table would let the loop below pass without checking anything.
    ASSERT_GT(cases.size(), 30u);
    for (const auto& c : cases) {
        const std::string line = latin1(c["line"].get<std::string>());
        SCOPED_TRACE(c["why"].get<std::string>() + ": [" + line + "]");
        const std::optional<CommandLine> got = parseCommandLine(line, texts(c["prefix"]));
        if (c["command"].is_null()) {
            EXPECT_FALSE(got.has_value());
            continue;
        }
        // Must stop the test here, since the lines below dereference the optional.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->name, latin1(c["command"].get<std::string>()));
        EXPECT_EQ(got->args, texts(c["args"]));
        EXPECT_EQ(got->rest, latin1(c["rest"].get<std::string>()));
        // A case without an "error" key expects an empty error text.
        EXPECT_EQ(got->error, c.value("error", ""));
        if (c.contains("rests")) {
            EXPECT_EQ(got->rests, texts(c["rests"]));
        }
    }
}

}  // namespace
}  // namespace parleybot::chat_commands
