// Each row of the member table (surface.h) tied to the member of ParleyBot
// it describes: one member pointer per method and property read, of exactly
// the type the row gives. A row whose types differ from the class does not
// compile, so the table and the class cannot drift apart. The same check
// calls every method with its required arguments alone, so an optional
// argument of the table is a default argument in C++ too.
//
// A binding takes its members from here: surface::members::actTalk is
// &ParleyBot::actTalk, and for an overloaded name the published overload
// (idRequestAV with an Integer sidTo, grpEject with its in/out sidFrom).
#pragma once

#include "parleybot/ParleyBot.h"
#include "parleybot/surface.h"

namespace parleybot::surface {

template <class R, class... Params>
using MethodPointer = R (ParleyBot::*)(Params...);
template <class R>
using PropertyPointer = R (ParleyBot::*)() const;

namespace members {

#define PARLEYBOT_MEMBER_PARAM(n, t, dir, def, doc) , Arg##dir<Type::t>
#define PARLEYBOT_MEMBER_METHOD(n, result, doc, ...)                                             \
    inline constexpr auto n = static_cast<MethodPointer<                                        \
        Result<Type::result> PARLEYBOT_SURFACE_EACH(PARLEYBOT_MEMBER_PARAM, __VA_ARGS__)>>(     \
        &ParleyBot::n);
#define PARLEYBOT_MEMBER_PROPERTY(n, t, doc)                                                     \
    inline constexpr auto n = static_cast<PropertyPointer<Result<Type::t>>>(&ParleyBot::n);
PARLEYBOT_MEMBERS(PARLEYBOT_MEMBER_METHOD, PARLEYBOT_MEMBER_PROPERTY)
#undef PARLEYBOT_MEMBER_METHOD
#undef PARLEYBOT_MEMBER_PROPERTY
#undef PARLEYBOT_MEMBER_PARAM

}  // namespace members

namespace checks {

// The required arguments of a method as parameters of a requires-expression,
// and the call that passes them.
#define PARLEYBOT_REQUIRED_PARAM(n, t, dir, def, doc) PARLEYBOT_REQUIRED_PARAM_##def(n, t, dir)
#define PARLEYBOT_REQUIRED_PARAM_Req(n, t, dir) , Arg##dir<Type::t> n
#define PARLEYBOT_REQUIRED_PARAM_Opt(value) PARLEYBOT_SURFACE_NOTHING
#define PARLEYBOT_REQUIRED_NAME(n, t, dir, def, doc) PARLEYBOT_REQUIRED_NAME_##def(n)
#define PARLEYBOT_REQUIRED_NAME_Req(n) , n
#define PARLEYBOT_REQUIRED_NAME_Opt(value) PARLEYBOT_SURFACE_NOTHING
#define PARLEYBOT_REQUIRED_CALL(n, result, doc, ...)                                             \
    static_assert(requires(ParleyBot & bot_                                                     \
                               PARLEYBOT_SURFACE_EACH(PARLEYBOT_REQUIRED_PARAM, __VA_ARGS__)) { \
        bot_.n(PARLEYBOT_SURFACE_LIST(PARLEYBOT_REQUIRED_NAME, __VA_ARGS__));                   \
    }, #n " takes its optional arguments as default arguments");
PARLEYBOT_MEMBERS(PARLEYBOT_REQUIRED_CALL, PARLEYBOT_SURFACE_NOTHING)
#undef PARLEYBOT_REQUIRED_CALL
#undef PARLEYBOT_REQUIRED_NAME_Opt
#undef PARLEYBOT_REQUIRED_NAME_Req
#undef PARLEYBOT_REQUIRED_NAME
#undef PARLEYBOT_REQUIRED_PARAM_Opt
#undef PARLEYBOT_REQUIRED_PARAM_Req
#undef PARLEYBOT_REQUIRED_PARAM

}  // namespace checks

}  // namespace parleybot::surface
