// Rules: one invocation per row of the member table, generated. Each argument
// is read in order (so the first bad one is named), by the type its row
// gives: Text as a byte string, Integer/Long/Port range checked, Boolean with
// the -1 rule, Tristate with true -1 and false 0, IntegerOrSid as a number
// or a SID text (each reaching its own overload), records as objects. An
// omitted optional argument takes the row's default. In/out arguments (the
// InOut rows: Getuser's usrList, Getquery's vpstuff, grpEject's sidFrom)
// come back in "out"; the Ref rows, which the call never changes, do not.
#include "dispatch_table.h"

#include <array>
#include <optional>
#include <utility>
#include <variant>

namespace parleybot::cli {

namespace {

using surface::Direction;
using surface::Type;

// One argument of a call, read from Args and passed on as the parameter
// type of the method: with(f) calls f with it.
template <Type T, Direction D>
class Arg;

template <Direction D>
class Arg<Type::Text, D> {
public:
    Arg(const Args& a, std::size_t i, std::string dflt)
        : value_(a.given(i) ? a.text(i) : std::move(dflt)) {}
    template <class F>
    decltype(auto) with(F&& f) {
        if constexpr (D == Direction::InOut) return f(value_);
        else return f(std::string_view(value_));
    }
    void report(json& out, std::string_view name) const {
        if constexpr (D == Direction::InOut) out[std::string(name)] = bytesJson(value_);
    }

private:
    std::string value_;
};

// Numbers, Booleans and records: read by one Args function each.
template <class V, V (Args::*read)(std::size_t) const>
class ValueArg {
public:
    ValueArg(const Args& a, std::size_t i, V dflt) : value_(a.given(i) ? (a.*read)(i) : dflt) {}
    template <class F>
    decltype(auto) with(F&& f) { return f(std::as_const(value_)); }
    void report(json&, std::string_view) const {}

private:
    V value_;
};

template <Direction D>
class Arg<Type::Integer, D> : public ValueArg<std::int16_t, &Args::integer> {
    using ValueArg::ValueArg;
};
template <Direction D>
class Arg<Type::Long, D> : public ValueArg<std::int32_t, &Args::longInt> {
    using ValueArg::ValueArg;
};
template <Direction D>
class Arg<Type::Port, D> : public ValueArg<std::uint16_t, &Args::port> {
    using ValueArg::ValueArg;
};
template <Direction D>
class Arg<Type::Boolean, D> : public ValueArg<bool, &Args::boolean> {
    using ValueArg::ValueArg;
};
template <Direction D>
class Arg<Type::Tristate, D> : public ValueArg<std::int16_t, &Args::tristate> {
    using ValueArg::ValueArg;
};
template <Direction D>
class Arg<Type::sidNo, D> : public ValueArg<sidNo, &Args::sid> {
    using ValueArg::ValueArg;
};
template <Direction D>
class Arg<Type::Entity, D> : public ValueArg<Entity, &Args::entity> {
    using ValueArg::ValueArg;
};

// A number goes to the Integer overload, a text to the SID-text one.
template <Direction D>
class Arg<Type::IntegerOrSid, D> {
public:
    Arg(const Args& a, std::size_t i, std::int16_t dflt) {
        if (!a.given(i)) value_ = dflt;
        else if (a.at(i).is_string()) value_ = a.text(i);
        else value_ = a.integer(i);
    }
    template <class F>
    decltype(auto) with(F&& f) {
        if (const auto* text = std::get_if<std::string>(&value_)) return f(std::string_view(*text));
        return f(std::get<std::int16_t>(value_));
    }
    void report(json&, std::string_view) const {}

private:
    std::variant<std::int16_t, std::string> value_;
};

// f(a0, a1, ...) with each argument passed on as its with() gives it.
template <class F>
decltype(auto) applyArgs(F&& f) {
    return f();
}
template <class F, class First, class... Rest>
decltype(auto) applyArgs(F&& f, First& first, Rest&... rest) {
    return first.with([&](auto&& v) -> decltype(auto) {
        return applyArgs(
            [&](auto&&... more) -> decltype(auto) {
                return f(std::forward<decltype(v)>(v), std::forward<decltype(more)>(more)...);
            },
            rest...);
    });
}

// A result in its JSON form.
json resultJson(const std::string& v) { return bytesJson(v); }
json resultJson(std::int16_t v) { return json(v); }
json resultJson(std::int32_t v) { return json(v); }
json resultJson(bool v) { return json(v); }
json resultJson(const sidNo& v) { return toJson(v); }
json resultJson(const Entity& v) { return toJson(v); }
json resultJson(const LocatedUser& v) { return toJson(v); }
json resultJson(const std::optional<std::string>& v) { return toJson(v); }

template <class Call>
json callFor(Call&& call) {
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return nullptr;
    } else {
        return resultJson(call());
    }
}

#define PARLEYBOT_DEFAULT_Req {}
#define PARLEYBOT_DEFAULT_Opt(value) value
#define PARLEYBOT_ARG_READ(n, t, dir, def, doc) \
    Arg<Type::t, Direction::dir> arg_##n{args, next++, PARLEYBOT_DEFAULT_##def};
#define PARLEYBOT_ARG_PASS(n, t, dir, def, doc) , arg_##n
#define PARLEYBOT_ARG_REPORT(n, t, dir, def, doc) arg_##n.report(out, #n);
#define PARLEYBOT_INVOKE_METHOD(n, ret, doc, ...)                                                \
    CallResult call_##n([[maybe_unused]] ParleyBot& bot, const Args* given) {                   \
        [[maybe_unused]] const Args& args = *given;                                             \
        [[maybe_unused]] std::size_t next = 0;                                                  \
        PARLEYBOT_SURFACE_EACH(PARLEYBOT_ARG_READ, __VA_ARGS__)                                 \
        CallResult r;                                                                           \
        r.result = callFor([&]() -> decltype(auto) {                                            \
            return applyArgs([&](auto&&... v) -> decltype(auto) {                               \
                return bot.n(std::forward<decltype(v)>(v)...);                                  \
            } PARLEYBOT_SURFACE_EACH(PARLEYBOT_ARG_PASS, __VA_ARGS__));                         \
        });                                                                                     \
        json out = json::object();                                                              \
        PARLEYBOT_SURFACE_EACH(PARLEYBOT_ARG_REPORT, __VA_ARGS__)                               \
        if (!out.empty()) r.out = std::move(out);                                               \
        return r;                                                                               \
    }
#define PARLEYBOT_INVOKE_PROPERTY(n, t, doc) \
    CallResult get_##n(ParleyBot& bot, const Args*) { return {resultJson(bot.n()), nullptr}; }
PARLEYBOT_MEMBERS(PARLEYBOT_INVOKE_METHOD, PARLEYBOT_INVOKE_PROPERTY)

#define PARLEYBOT_METHOD_MEMBER(n, ret, doc, ...) \
    Member{#n, surface::findMethod(#n), nullptr, &call_##n},
#define PARLEYBOT_PROPERTY_MEMBER(n, t, doc) \
    Member{#n, nullptr, surface::findProperty(#n), &get_##n},
const Member kMembers[] = {PARLEYBOT_MEMBERS(PARLEYBOT_METHOD_MEMBER, PARLEYBOT_PROPERTY_MEMBER)};

}  // namespace

std::span<const Member> publishedMembers() { return kMembers; }

const Member* findMember(std::string_view name) {
    for (const auto& m : kMembers)
        if (m.name == name) return &m;
    return nullptr;
}

}  // namespace parleybot::cli
