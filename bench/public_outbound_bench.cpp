// Outbound commands through the public control into the program's own
// Socket, beside the literal composition of the same frames: a talk of 40
// bytes with a gesture, and a game with every argument left to its default.
#include <benchmark/benchmark.h>

#include <string>

#include "literal/literal.h"
#include "public_program.h"

namespace {

using namespace parleybot;
using namespace parleybot::publicbench;

// The literal sender in the state the bot is in, writing where it can be read.
struct Reference {
    literal::Sender sender;
    std::string last;
    explicit Reference(ParleyBot& bot) {
        sender.botRoomCount = bot.botRoomCount();
        sender.sidMine = bot.sidMine();
        sender.roomSidcorridor = bot.RoomSidcorridor();
        sender.roomSidout = bot.RoomSidout();
        sender.defaultGameUrl = bot.settings().defaultGameUrl;
        sender.defaultGameDescription = bot.settings().defaultGameDescription;
        sender.write = [this](const std::string& frame) { last = frame; };
    }
};

// The frame one call writes, with the sequence byte left out (the two
// senders count their own).
template <class Call>
std::string written(PushingSocket& socket, Call call) {
    socket.keepLast = true;
    call();
    socket.keepLast = false;
    return socket.last.substr(1);
}

template <class Ours, class Literal>
void outboundCase(benchmark::State& state, const char* name, Ours ours, Literal literal) {
    Program program;
    Reference reference(program.bot);
    const std::string frame = written(program.socket, [&] { ours(program.bot); });
    literal(reference.sender);
    bench::require(frame.size() > 8 && frame == reference.last.substr(1), name,
                   "the control and the literal reading wrote different frames");
    for (auto _ : state) ours(program.bot);
    reportAgainstLiteral(state, 1, [&] { ours(program.bot); }, 1, [&] { literal(reference.sender); });
    bench::reportRate(state, "commands/s", 1);
}

const std::string kMessage(40, 'm');

void public_outbound_talk(benchmark::State& state) {
    outboundCase(state, "public_outbound_talk",
                 [](ParleyBot& bot) { bot.actTalk(kMessage, "wave"); },
                 [](literal::Sender& s) { s.actTalk(kMessage, "wave"); });
}
BENCHMARK(public_outbound_talk);

void public_outbound_game(benchmark::State& state) {
    outboundCase(state, "public_outbound_game",
                 [](ParleyBot& bot) { bot.grpGame({}, {}, {}, {}, {}, {}, 0, {}, {}); },
                 [](literal::Sender& s) { s.grpGameDefaults(); });
}
BENCHMARK(public_outbound_game);

}  // namespace
