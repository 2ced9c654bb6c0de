// A command's typed arguments: how each is declared ("int", "count:int",
// "count:int=1", "who:occupant", "text:rest") and how a word of the line
// becomes its value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "parleybot/world.h"

namespace parleybot::chat_commands {

enum class ArgType { Int, Float, Bool, Str, Occupant, Rest };

std::string_view typeName(ArgType type);

/// An argument value: int (32-bit range), float, bool, str (a str or rest),
/// or the occupant named.
using ArgValue = std::variant<std::int64_t, double, bool, std::string, Occupant>;

struct ArgDecl {
    std::string name;  ///< empty: shown by its type
    ArgType type = ArgType::Str;
    std::optional<std::string> defaultText;  ///< the default as it would be typed

    /// "TYPE", "NAME:TYPE" or "NAME:TYPE=DEFAULT"; InvalidArgument for an
    /// unknown type or a default that its type refuses.
    static ArgDecl parse(std::string_view declaration);
    /// "<a:int>", "[n:int=1]", "<text...>".
    std::string usage() const;
};

/// The value of `word` as `decl`'s type, or nullopt when it is not one
/// (an occupant is looked up in `room` by name).
std::optional<ArgValue> convert(const ArgDecl& decl, std::string_view word, const Room& room);

/// Checks a list of declarations: a rest-of-line argument comes last.
void checkSignature(const std::vector<ArgDecl>& decls);

}  // namespace parleybot::chat_commands
