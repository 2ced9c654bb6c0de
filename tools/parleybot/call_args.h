// The positional arguments of one call, read against the method's signature:
// a space-separated list of the published parameter names, optional ones in
// brackets ("Msg Gest [sidTo] [Customgesturecode]"). Trailing optional
// arguments may be left out, and null stands for an omitted optional one;
// an omitted argument reads as the empty value of its type ("", 0, false).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json_values.h"

namespace parleybot::cli {

class Args {
public:
    // Throws RequestError bad-request when the arguments do not fit the signature.
    Args(const json& args, std::string_view signature);

    bool given(std::size_t i) const;
    const json& at(std::size_t i) const;  // the raw value; only when given(i)

    std::string text(std::size_t i) const;
    std::int16_t integer(std::size_t i) const;
    std::int32_t longInt(std::size_t i) const;
    std::uint16_t port(std::size_t i) const;
    bool boolean(std::size_t i) const;
    sidNo sid(std::size_t i) const;
    Entity entity(std::size_t i) const;

    // "argument 2 (Gest)", for error messages.
    std::string what(std::size_t i) const;

private:
    const json& args_;
    std::vector<std::string> names_;
};

}  // namespace parleybot::cli
