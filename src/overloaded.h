// One visitor out of several lambdas, for std::visit over the action and
// step variants: Overloaded{[](const A&) {...}, [](const B&) {...}}.
#pragma once

namespace parleybot {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// clang 14 does not yet deduce aggregate template arguments.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace parleybot
