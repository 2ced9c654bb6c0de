// Placeholder for wings that are not built yet.
#pragma once
#include <stdexcept>
namespace parleybot::detail {
[[noreturn]] inline void notBuilt(const char* what) {
    throw std::logic_error(std::string(what) + " is not built yet");
}
}  // namespace parleybot::detail
