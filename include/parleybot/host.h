// What the control needs from the program that hosts it.
#pragma once

#include <cstddef>
#include <string_view>

namespace parleybot {

class Host {
public:
    virtual ~Host() = default;

    // Process pending messages and socket events, as `times` back-to-back
    // yields would; socket callbacks and calls of the control may run inside.
    virtual void yieldToHost(std::size_t times = 1) = 0;
    // A modal message box: returns when the user has dismissed it.
    virtual void showMessage(std::string_view text) = 0;
    // Called after the control has fixed its size on a paint request.
    virtual void paint() {}
    // A failure inside a socket callback that ended the handling of one unit.
    virtual void diagnostic(std::string_view /*what*/) {}
};

}  // namespace parleybot
