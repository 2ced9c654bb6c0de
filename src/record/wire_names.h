// The name of the command an outbound chat frame carries, read from its code
// (and an in-room command's sub-code): the methods that send such a frame,
// "|"-joined where several share it, or the login step it is.
#pragma once

#include <string>
#include <string_view>

namespace parleybot::record {

std::string commandName(std::string_view frame);

}  // namespace parleybot::record
