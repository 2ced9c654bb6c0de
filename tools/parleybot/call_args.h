// The positional arguments of one call, read against the method's row of the
// member table (parleybot/surface.h): its argument names, and which of them
// are optional. Trailing optional arguments may be left out, and null stands
// for an omitted optional one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json_values.h"
#include "parleybot/surface.h"

namespace parleybot::cli {

class Args {
public:
    // Throws RequestError bad-request when the arguments do not fit the row.
    Args(const json& args, const surface::MethodInfo& method);

    bool given(std::size_t i) const;
    const json& at(std::size_t i) const;  // the raw value; only when given(i)

    // Each reads argument i, which must be given.
    std::string text(std::size_t i) const;
    std::int16_t integer(std::size_t i) const;
    std::int32_t longInt(std::size_t i) const;
    std::uint16_t port(std::size_t i) const;
    bool boolean(std::size_t i) const;
    std::int16_t tristate(std::size_t i) const;  // true -1, false 0, or an Integer
    sidNo sid(std::size_t i) const;
    Entity entity(std::size_t i) const;

    // "argument 2 (Gest)", for error messages.
    std::string what(std::size_t i) const;

private:
    std::string signature() const;  // "(Msg Gest [sidTo] [Customgesturecode])"

    const json& args_;
    const surface::MethodInfo& method_;
};

}  // namespace parleybot::cli
