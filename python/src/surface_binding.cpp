// The published methods and property reads, bound from the member table
// (parleybot/surface.h): each row gives the name, the argument names,
// types, directions and defaults, and the docs; surface_members.h gives the
// member it calls. Nothing here repeats the surface by hand but the one
// overload the table names as a type of its own (idRequestAV's sidTo may be
// a SID text as well as an Integer).
//
// Arguments: texts as byte-string str (or bytes), numbers and booleans as
// arg_types.h reads them, records as record objects; an optional argument
// is a keyword default. Results: a method with in/out arguments returns
// its result followed by their values after the call, as a tuple, or the
// value alone when there is no result and one such argument
// (grpEject returns the new sidFrom).
#include <string>
#include <string_view>

#include "arg_types.h"
#include "control.h"
#include "parleybot/surface.h"
#include "parleybot/surface_members.h"
#include "texts.h"

namespace parleybot::python {

namespace py = pybind11;
using surface::Direction;
using surface::Type;

namespace {

template <Type T, Direction D>
struct ArgKind {
    static constexpr Type type = T;
    static constexpr Direction direction = D;
};

// The Python-facing type of an argument of each type.
template <Type T> struct PyValue;
template <> struct PyValue<Type::Text> { using type = ByteText; };
template <> struct PyValue<Type::Integer> { using type = IntegerArg; };
template <> struct PyValue<Type::Long> { using type = LongArg; };
template <> struct PyValue<Type::Port> { using type = PortArg; };
template <> struct PyValue<Type::Boolean> { using type = BooleanArg; };
template <> struct PyValue<Type::Tristate> { using type = TristateArg; };
template <> struct PyValue<Type::IntegerOrSid> { using type = IntegerArg; };
template <> struct PyValue<Type::sidNo> { using type = sidNo; };
template <> struct PyValue<Type::Entity> { using type = Entity; };
template <> struct PyValue<Type::LocatedUser> { using type = LocatedUser; };
template <> struct PyValue<Type::Group> { using type = Group; };

template <class S>
using ArgOf = typename PyValue<S::type>::type;

// What the member takes, from the Python-facing value.
template <class S>
decltype(auto) pass(ArgOf<S>& a) {
    constexpr Type t = S::type;
    if constexpr (t == Type::Text && S::direction == Direction::InOut) {
        return static_cast<std::string&>(a.value);
    } else if constexpr (t == Type::Text) {
        return std::string_view(a.value);
    } else if constexpr (t == Type::sidNo || t == Type::Entity || t == Type::LocatedUser ||
                         t == Type::Group) {
        return static_cast<const ArgOf<S>&>(a);
    } else {
        return a.value;
    }
}

template <Type T, class V>
py::object toPython(V&& v) {
    if constexpr (T == Type::Text) {
        return textOf(v);
    } else if constexpr (T == Type::OptionalText) {
        return v ? py::object(textOf(*v)) : py::object(py::none());
    } else if constexpr (T == Type::Boolean) {
        return py::bool_(v);
    } else if constexpr (T == Type::Integer || T == Type::Long) {
        return py::int_(v);
    } else {
        return py::cast(std::forward<V>(v), py::return_value_policy::move);
    }
}

template <class S>
void collectOut(py::list& outs, ArgOf<S>& a) {
    if constexpr (S::direction == Direction::InOut) outs.append(textOf(a.value));
}

template <Type R, class... S, class M>
py::object call(ParleyBot& bot, M member, ArgOf<S>&... args) {
    py::object result = py::none();
    if constexpr (R == Type::Void) {
        (bot.*member)(pass<S>(args)...);
    } else {
        result = toPython<R>((bot.*member)(pass<S>(args)...));
    }
    constexpr bool hasOut = ((S::direction == Direction::InOut) || ... || false);
    if constexpr (!hasOut) {
        return result;
    } else {
        py::list outs;
        (collectOut<S>(outs, args), ...);
        if (R == Type::Void && outs.size() == 1) return outs[0];
        py::list all;
        if (R != Type::Void) all.append(result);
        for (py::handle o : outs) all.append(o);
        return py::tuple(all);
    }
}

template <Type R, class... S, class M, class... Extra>
void bindMethod(py::class_<Control>& cls, const char* name, M member, const char* doc,
                const Extra&... extra) {
    cls.def(
        name,
        [member](Control& c, ArgOf<S>... args) { return call<R, S...>(c.bot, member, args...); },
        doc, extra...);
}

template <Type T, class M>
void bindProperty(py::class_<Control>& cls, const char* name, M member, const char* doc) {
    cls.def_property_readonly(
        name, [member](const Control& c) { return toPython<T>((c.bot.*member)()); }, doc);
}

}  // namespace

void bindSurface(py::class_<Control>& cls) {
#define PB_ARG_KIND(n, t, dir, def, doc) , ArgKind<Type::t, Direction::dir>
#define PB_ARG_DEFAULT_Req
#define PB_ARG_DEFAULT_Opt(value) = value
#define PB_ARG(n, t, dir, def, doc) , py::arg(#n) PB_ARG_DEFAULT_##def
#define PB_ARG_DOC(n, t, dir, def, doc) "\n    " #n ": " doc
#define PB_METHOD(name, result, doc, ...)                                                        \
    bindMethod<Type::result PARLEYBOT_SURFACE_EACH(PB_ARG_KIND, __VA_ARGS__)>(                       \
        cls, #name, surface::members::name,                                                      \
        doc __VA_OPT__("\n\nArgs:" PARLEYBOT_SURFACE_EACH(PB_ARG_DOC, __VA_ARGS__))              \
            PARLEYBOT_SURFACE_EACH(PB_ARG, __VA_ARGS__));
#define PB_PROPERTY(name, type, doc) \
    bindProperty<Type::type>(cls, #name, surface::members::name, doc " (read-only)");
    PARLEYBOT_MEMBERS(PB_METHOD, PB_PROPERTY)
#undef PB_PROPERTY
#undef PB_METHOD
#undef PB_ARG_DOC
#undef PB_ARG
#undef PB_ARG_DEFAULT_Opt
#undef PB_ARG_DEFAULT_Req
#undef PB_ARG_KIND

    // idRequestAV's sidTo as a SID text: the Integer form above is tried first.
    using TextRequest = void (ParleyBot::*)(std::string_view, std::int16_t);
    cls.def(
        "idRequestAV",
        [](Control& c, const ByteText& sidTo, IntegerArg AVnumber) {
            (c.bot.*static_cast<TextRequest>(&ParleyBot::idRequestAV))(sidTo.value,
                                                                      AVnumber.value);
        },
        py::arg("sidTo"), py::arg("AVnumber"));
}

}  // namespace parleybot::python
