#include "call_args.h"

#include <sstream>

#include "request_error.h"

namespace parleybot::cli {

namespace {
const json kNull = nullptr;
const json kNoArgs = json::array();

bool isOptional(const std::string& name) { return !name.empty() && name.front() == '['; }
}  // namespace

Args::Args(const json& args, std::string_view signature)
    : args_(args.is_null() ? kNoArgs : args) {
    std::istringstream in{std::string(signature)};
    for (std::string name; in >> name;) names_.push_back(name);

    if (!args_.is_array()) throw RequestError::bad("\"args\" must be an array");
    if (args_.size() > names_.size())
        throw RequestError::bad("too many arguments: " + std::to_string(args_.size()) +
                                " given, at most " + std::to_string(names_.size()) + " taken (" +
                                std::string(signature) + ")");
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (isOptional(names_[i])) continue;
        if (i >= args_.size() || args_[i].is_null())
            throw RequestError::bad("missing " + what(i) + " (" + std::string(signature) + ")");
    }
}

bool Args::given(std::size_t i) const { return i < args_.size() && !args_[i].is_null(); }

const json& Args::at(std::size_t i) const { return given(i) ? args_[i] : kNull; }

std::string Args::what(std::size_t i) const {
    std::string name = i < names_.size() ? names_[i] : "?";
    if (isOptional(name)) name = name.substr(1, name.size() - 2);
    return "argument " + std::to_string(i + 1) + " (" + name + ")";
}

std::string Args::text(std::size_t i) const { return given(i) ? bytesFrom(args_[i], what(i)) : ""; }
std::int16_t Args::integer(std::size_t i) const {
    return given(i) ? integerFrom(args_[i], what(i)) : 0;
}
std::int32_t Args::longInt(std::size_t i) const {
    return given(i) ? longFrom(args_[i], what(i)) : 0;
}
std::uint16_t Args::port(std::size_t i) const { return given(i) ? portFrom(args_[i], what(i)) : 0; }
bool Args::boolean(std::size_t i) const { return given(i) && booleanFrom(args_[i], what(i)); }
sidNo Args::sid(std::size_t i) const { return given(i) ? sidNoFrom(args_[i], what(i)) : sidNo{}; }
Entity Args::entity(std::size_t i) const {
    return given(i) ? entityFrom(args_[i], what(i)) : Entity{};
}

}  // namespace parleybot::cli
