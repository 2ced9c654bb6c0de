/*
 * Turns argument declarations such as "count:int=3" into ArgDecl records, and words of a command
 * line into typed values. ArgDecl::parse and typeName share one table of type names, read in
 * opposite directions. Faults in a declaration throw InvalidArgument, while a word that does not
 * suit its type only gives nullopt from convert, so the caller can fall back or refuse. parse also
 * sends a default through convert, so a default that its own type refuses is caught when the
 * command is declared.
 */
#include "parleybot/chat_commands/arguments.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "parleybot/chat_commands/command_line.h"
#include "parleybot/errors.h"

namespace parleybot::chat_commands {

namespace {

// Order matters for a type with two names: typeName returns the first match, so ArgType::Rest is
// shown as "rest", though "text" is accepted too.
constexpr std::array<std::pair<std::string_view, ArgType>, 7> kTypes{{
    {"int", ArgType::Int},
    {"float", ArgType::Float},
    {"bool", ArgType::Bool},
    {"str", ArgType::Str},
    {"occupant", ArgType::Occupant},
    {"rest", ArgType::Rest},
    {"text", ArgType::Rest},
}};

std::optional<std::int64_t> intOf(std::string_view word) {
    std::int64_t v = 0;
    // from_chars takes a minus but no plus, so a leading plus is dropped first.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    // Read at 64 bits, kept to the 32-bit range: 2147483647 passes, 2147483648 parses and is then
    // refused.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return v;
}

std::optional<double> floatOf(std::string_view word) {
    double v = 0;
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // The whole word must be used up, so "1.5x" is refused; from_chars also reads "inf" and "nan",
    // which isfinite turns away.
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<bool> boolOf(std::string_view word) {
    const std::string w = asciiLower(word);
    if (w == "true" || w == "yes" || w == "on" || w == "1") return true;
    if (w == "false" || w == "no" || w == "off" || w == "0") return false;
    return std::nullopt;
}

}  // namespace

std::string_view typeName(ArgType type) {
    for (const auto& [name, t] : kTypes) {
        if (t == type) return name;
    }
    return "str";
}

ArgDecl ArgDecl::parse(std::string_view declaration) {
    ArgDecl decl;
    // The default is cut off at the first '=' before the colon is looked for, so it may hold both
    // signs: "sep:str=a:b=c" has the default "a:b=c". "x:str=" has an empty default, which is not
    // the same as none.
    if (const auto eq = declaration.find('='); eq != std::string_view::npos) {
        decl.defaultText = std::string(declaration.substr(eq + 1));
        declaration = declaration.substr(0, eq);
    }
    // Without a colon the whole declaration is the type and the name stays empty.
    std::string_view type = declaration;
    if (const auto colon = declaration.find(':'); colon != std::string_view::npos) {
        decl.name = declaration.substr(0, colon);
        type = declaration.substr(colon + 1);
    }
    bool known = false;
    for (const auto& [name, t] : kTypes) {
        if (name == type) decl.type = t, known = true;
    }
    if (!known) throw InvalidArgument("command argument: unknown type \"" + std::string(type) + "\"");
    if (decl.defaultText && decl.type == ArgType::Occupant)
        throw InvalidArgument("command argument: an occupant has no default");
    // An empty room is enough here: only an occupant is looked up in the room, and that type was
    // refused above.
    if (decl.defaultText && !convert(decl, *decl.defaultText, Room{}))
        throw InvalidArgument("command argument: the default \"" + *decl.defaultText + "\" is no " +
                              std::string(typeName(decl.type)));
    return decl;
}

// Brackets mark an argument with a default, angle brackets one without: "count:int=3" gives
// "[count:int=3]", "msg:rest" gives "<msg...>" and a bare "int" gives "<int>".
std::string ArgDecl::usage() const {
    std::string shown = name.empty() ? std::string(typeName(type)) : name;
    if (type == ArgType::Rest) shown += "...";
    else if (!name.empty()) shown += ":" + std::string(typeName(type));
    if (defaultText) return "[" + shown + "=" + *defaultText + "]";
    return "<" + shown + ">";
}

std::optional<ArgValue> convert(const ArgDecl& decl, std::string_view word, const Room& room) {
    switch (decl.type) {
        case ArgType::Int:
            if (auto v = intOf(word)) return *v;
            return std::nullopt;
        case ArgType::Float:
            if (auto v = floatOf(word)) return *v;
            return std::nullopt;
        case ArgType::Bool:
            if (auto v = boolOf(word)) return *v;
            return std::nullopt;
        case ArgType::Str:
        case ArgType::Rest:
            return std::string(word);
        case ArgType::Occupant:
            if (const Occupant* o = room.findByName(word)) return *o;
            return std::nullopt;
    }
    return std::nullopt;
}

void checkSignature(const std::vector<ArgDecl>& decls) {
    // Written as i + 1 < size so that an empty list does not wrap below zero; the last argument is
    // not looked at, since it may be of type Rest.
    for (std::size_t i = 0; i + 1 < decls.size(); ++i) {
        if (decls[i].type == ArgType::Rest)
            throw InvalidArgument("command arguments: a rest-of-line argument comes last");
    }
}

}  // namespace parleybot::chat_commands
