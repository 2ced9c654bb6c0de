// Stamping and writing outbound frames: the sequence byte, the payload
// length, then the socket and one yield.
#include "control/framing_out.h"

#include "control/reentrancy.h"
#include "parleybot/errors.h"

namespace parleybot::control {

namespace {
constexpr std::size_t kHeaderSize = 5;
constexpr std::size_t kMaxPayload = 0xFFFFFF;
}  // namespace

std::int16_t nextSendSeq(std::int16_t seq) {
    return static_cast<std::int16_t>(seq + 1 > 255 ? 129 : seq + 1);
}

bool sendFrame(ChatState& chat, const Io& io, std::string frame) {
    return sendFrameInPlace(chat, io, frame);
}

bool sendFrameInPlace(ChatState& chat, const Io& io, std::span<char> frame) {
    // Composed by a unit whose session the host's code ended meanwhile (in
    // a yield of the composition): it belongs to no session.
    if (io.gate.unitSessionEnded()) return false;
    if (frame.size() < kHeaderSize) {
        throw InvalidArgument("Sendcommand: a frame needs its five header bytes");
    }
    const std::size_t length = frame.size() - kHeaderSize;
    if (length > kMaxPayload) {
        throw InvalidArgument("Sendcommand: payload longer than 16777215 bytes");
    }
    frame[0] = static_cast<char>(static_cast<unsigned char>(chat.sendSeq));
    frame[2] = static_cast<char>((length >> 16) & 0xFF);
    frame[3] = static_cast<char>((length >> 8) & 0xFF);
    frame[4] = static_cast<char>(length & 0xFF);
    // The counter advances before the yield, so a frame sent by a handler
    // that runs inside the yield gets a number of its own.
    chat.sendSeq = nextSendSeq(chat.sendSeq);
    // COMPAT: without a connection the frame is dropped silently, its number
    // used up all the same (held by
    // Sendcommand.ClosedSocketDropsTheFrameButConsumesTheNumber).
    if (io.socket.State() != Socket::kConnected) return true;
    chat.traffic.countOut(frame.size());
    io.socket.SendData(std::string_view(frame.data(), frame.size()));
    return io.gate.yield(1);
}

void Sendcommand(ChatState& chat, const Io& io, std::string_view Strn) {
    (void)sendFrame(chat, io, std::string(Strn));
}

}  // namespace parleybot::control
