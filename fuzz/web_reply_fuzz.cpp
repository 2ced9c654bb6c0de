// The web reply parser on arbitrary replies, in every web flow the control
// starts: fetching the passy before a chat login, fetching it for the host,
// signing up, and both steps of a password change. Replies arrive in
// arbitrary chunks; between chunks the peer may accept a pending connection
// or drop the one it has. Besides the sanitizers, it checks that the reply
// kept for examination never grows past its cap and that the control stays
// usable (a property read and a Disconnect after the reply).
//
// Input: one flow byte, then steps: a length byte L and L bytes of reply;
// L = 0 completes a pending connection, or drops the current one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "logged_in_seed.h"
#include "fakes.h"
#include "parleybot/ParleyBot.h"
#include "parleybot/errors.h"

namespace {

using parleybot::testing::FakeHost;
using parleybot::testing::FakeSocket;
using parleybot::testing::RecordingEvents;

constexpr int kConnecting = 6;  // FakeSocket's state between Connect and its completion

void check(bool holds) {
    if (!holds) std::abort();
}

void startFlow(parleybot::ParleyBot& bot, int flow) {
    switch (flow % 4) {
        case 0: bot.Connect("chat.test", 7000, "bob", "p&ss w0rd", ""); break;
        case 1: bot.accountRetrievePassy("bob", "p&ss w0rd"); break;
        case 2: bot.accountSignup("new_bob", "p&ss w0rd"); break;
        default: bot.accountchangePassword("bob", "p&ss w0rd", "n3w+pw"); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FakeSocket socket;
    FakeHost host;
    RecordingEvents events;
    parleybot::Settings settings;
    settings.registrationHost = "registration.test";
    settings.membersHost = "members.test";
    parleybot::ParleyBot bot(socket, host, &events, settings);
    startFlow(bot, data[0]);
    socket.completeConnect();

    for (std::size_t at = 1; at < size;) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        const std::string chunk(reinterpret_cast<const char*>(data + at + 1), n);
        at += 1 + n;
        try {
            const bool connected = socket.State() == FakeSocket::kConnected;
            if (n > 0 && connected) {
                socket.arrive(chunk);
            } else if (n == 0 && socket.State() == kConnecting) {
                socket.completeConnect();
            } else if (n == 0 && connected) {
                socket.dropByPeer();
            }
        } catch (const parleybot::Error&) {
            // A failure the control reports to its caller is an expected outcome.
        }
        check(parleybot::testing::webReplyHeld(bot) <= (std::size_t{1} << 20));
    }
    (void)bot.status();
    bot.Disconnect();
    check(!bot.Connected());
    return 0;
}
