/*
 * Checks a call's JSON arguments against the method's row once, in the constructor, then hands
 * them out by zero-based position. Each typed reader passes the raw value from at(), with the
 * wording of what(), to the converter for its type. The JSON and the row are held by reference, so
 * both must outlive the object.
 */
#include "call_args.h"

#include "request_error.h"

namespace parleybot::cli {

namespace {
const json kNull = nullptr;
// Used for null args; it needs static lifetime because args_ refers to it.
const json kNoArgs = json::array();
}  // namespace

Args::Args(const json& args, const surface::MethodInfo& method)
    : args_(args.is_null() ? kNoArgs : args), method_(method) {
    if (!args_.is_array()) throw RequestError::bad("\"args\" must be an array");
    const std::size_t taken = method_.args.size();
    if (args_.size() > taken)
        throw RequestError::bad("too many arguments: " + std::to_string(args_.size()) +
                                " given, at most " + std::to_string(taken) + " taken " +
                                signature());
    // Walks the row, not the JSON, so arguments missing at the end are found: for a row (Msg
    // Gest), ["hi"] passes i = 0 and fails at i = 1 as "missing argument 2 (Gest)".
    for (std::size_t i = 0; i < taken; ++i) {
        if (method_.args[i].optional) continue;
        if (!given(i)) throw RequestError::bad("missing " + what(i) + " " + signature());
    }
}

std::string Args::signature() const {
    std::string out = "(";
    for (const auto& a : method_.args) {
        if (out.size() > 1) out += ' ';
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "[" + string.
        if (a.optional) out += '[';
        out += a.name;
        if (a.optional) out += ']';
    }
    return out + ")";
}

// The range test must come first: indexing a const array past its end is undefined.
bool Args::given(std::size_t i) const { return i < args_.size() && !args_[i].is_null(); }

const json& Args::at(std::size_t i) const { return given(i) ? args_[i] : kNull; }

std::string Args::what(std::size_t i) const {
    const std::string name = i < method_.args.size() ? std::string(method_.args[i].name) : "?";
    return "argument " + std::to_string(i + 1) + " (" + name + ")";
}

std::string Args::text(std::size_t i) const { return bytesFrom(at(i), what(i)); }
std::int16_t Args::integer(std::size_t i) const { return integerFrom(at(i), what(i)); }
std::int32_t Args::longInt(std::size_t i) const { return longFrom(at(i), what(i)); }
std::uint16_t Args::port(std::size_t i) const { return portFrom(at(i), what(i)); }
bool Args::boolean(std::size_t i) const { return booleanFrom(at(i), what(i)); }
std::int16_t Args::tristate(std::size_t i) const { return tristateFrom(at(i), what(i)); }
sidNo Args::sid(std::size_t i) const { return sidNoFrom(at(i), what(i)); }
Entity Args::entity(std::size_t i) const { return entityFrom(at(i), what(i)); }

}  // namespace parleybot::cli
