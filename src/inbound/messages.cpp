// What other users send the bot directly (instant messages, requests for its
// details) and the server's answers to the bot's information requests.
#include "codec/reader.h"
#include "inbound/handlers.h"

namespace parleybot::inbound {

// M, G and K are the lengths of the message, the message block and the
// nickname as taken from the command. The type's second byte is also the
// first byte of the block length: the two fields overlap by one byte.
void instantMessage(Session&, const Io& io, Text command) {
    const Reader in(command);
    const Text msg = in.text(13).text;
    const std::size_t M = msg.size();
    const std::int32_t type = in.u16(15 + M);
    const Text block = in.bytes(19 + M, static_cast<std::size_t>(in.u24(16 + M)));
    const std::size_t G = block.size();
    const Text first = in.bytes(9, 4);
    const Text second = in.bytes(19 + M + G, 4);
    const Text nick = in.text(25 + M + G).text;
    const Text name = in.text(32 + M + G + nick.size()).text;
    // The only event whose SIDs travel as the four raw bytes.
    (void)io.raise(events::usrIM{second, first, nick, name, asInteger(type), msg, block});
}

void moreInfoRequest(Session&, const Io& io, Text command) {
    const Reader in(command);
    (void)io.raise(events::idMoreinforequest{in.sidText(21), in.text(27).text});
}

void sidInfoReply(Session&, const Io& io, Text command) {
    (void)io.raise(events::idsIDInfoReturn{Reader(command).from(27)});
}

void infoAvatar(Session&, const Io& io, Text command) {
    const Reader in(command);
    (void)io.raise(events::infoAVLoaded{in.text(20).text, in.sidText(13)});
}

}  // namespace parleybot::inbound
