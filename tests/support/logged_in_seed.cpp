/*
 * Reaches into a control's session through StateAccess, to write the chat state directly or to
 * read how many bytes its framer and web reply hold.
 */
#include "logged_in_seed.h"

#include "control/state.h"

namespace parleybot::testing {

void seedLoggedIn(ParleyBot& bot, const LoggedInSeed& seed) {
    // Must be a reference: the assignments below change the control itself, and fields not
    // assigned keep their values.
    control::ChatState& chat = detail::StateAccess::of(bot).session.chat;
    chat.isConnected = true;
    chat.sendSeq = control::ChatState::kFirstSeq;
    chat.sidMine = seed.mine;
    chat.botRoomCount = seed.roomCount;
    chat.RoomSidout = seed.roomOut;
    chat.RoomSidcorridor = seed.corridor;
}

void seedRoomCount(ParleyBot& bot, std::int16_t count) {
    detail::StateAccess::of(bot).session.chat.botRoomCount = count;
}

std::size_t bytesHeld(ParleyBot& bot) {
    return detail::StateAccess::of(bot).session.framer.buffered();
}

std::size_t webReplyHeld(ParleyBot& bot) {
    return detail::StateAccess::of(bot).session.web.reply().size();
}

}  // namespace parleybot::testing
