// The host protocol's one table of the published interface: every method and
// every property read, by its published name, with its signature and the
// invocation that converts the JSON arguments and the result.
#pragma once

#include <span>
#include <string_view>

#include "call_args.h"
#include "parleybot/ParleyBot.h"

namespace parleybot::cli {

struct CallResult {
    json result = nullptr;  // null for procedures
    json out = nullptr;     // {"name": value} of the in/out arguments, or null
};

enum class MemberKind { method, property };

struct Member {
    std::string_view name;
    MemberKind kind;
    std::string_view signature;  // see call_args.h
    CallResult (*invoke)(ParleyBot& bot, const Args& args);
};

// In the order of the published interface: 49 methods and 9 property reads.
std::span<const Member> publishedMembers();
const Member* findMember(std::string_view name);

}  // namespace parleybot::cli
