// The host protocol's table of the published interface: every method and
// property read by its published name, in interface order, with its row of
// the member table (parleybot/surface.h) and the invocation that converts
// the JSON arguments and the result. Generated from the member table.
#pragma once

#include <span>
#include <string_view>

#include "call_args.h"
#include "parleybot/ParleyBot.h"
#include "parleybot/surface.h"

namespace parleybot::cli {

struct CallResult {
    json result = nullptr;  // null for procedures
    json out = nullptr;     // {"name": value} of the in/out arguments, or null
};

struct Member {
    std::string_view name;
    const surface::MethodInfo* method;      // for a method, else nullptr
    const surface::PropertyInfo* property;  // for a property read, else nullptr
    // A method takes its Args (read against *method); a property read none.
    CallResult (*invoke)(ParleyBot& bot, const Args* args);
};

// In the order of the published interface: 49 methods and 9 property reads.
std::span<const Member> publishedMembers();
const Member* findMember(std::string_view name);

}  // namespace parleybot::cli
