// How a replay compares a frame the bot sent with the recorded one, and
// shows a frame to a person.
#pragma once

#include <string>
#include <string_view>

namespace parleybot::replay {

/// Equal but for the sequence byte; a login frame field by field, the
/// recorded passy placeholder matching any passy (the lengths then differ).
bool sameFrame(std::string_view recorded, std::string_view sent);

/// The command's name, its length, and its bytes with printable ASCII as
/// it is and every other byte as \xNN.
std::string describeFrame(std::string_view frame);

}  // namespace parleybot::replay
