// Three commands, automatic help, a cooldown: the Bot layer's command router.
//   commands_bot HOST PORT NAME PASSY ROOM-URL [ROOM-NUMBER]
#include <cctype>
#include <iostream>

#include "parleybot/bot.h"
using namespace parleybot;

int main(int argc, char** argv) {
    // The comma operator prints the usage and then yields 2 as the exit status; argc counts the
    // program name, so 6 means five arguments.
    if (argc < 6) return std::cerr << "usage: commands_bot HOST PORT NAME PASSY ROOM-URL [NUMBER]\n", 2;
    LoginDetails login;
    login.host = argv[1], login.port = std::uint16_t(std::stoi(argv[2])), login.user = argv[3], login.passy = argv[4];
    Bot bot(login);
    bot.goToRoom({argv[5], std::int16_t(argc > 6 ? std::stoi(argv[6]) : 1)});
    bot.command("double", {"n:int"}, "doubles a number", [](Context& c) {
        c.reply(std::to_string(2 * c.arg<long long>(0)));
    }).limit({2, 60, Per::User});  // twice a minute for each user
    bot.command("wave", {"who:occupant"}, "waves at someone in the room",
                [](Context& c) { c.reply("*waves at " + c.arg<Occupant>(0).name + "*"); });
    bot.command("shout", {"text:rest"}, "says it louder", [](Context& c) {
        std::string text = c.arg<std::string>(0);
        // toupper is undefined for most negative values, which a plain char above 127 can be,
        // hence the cast to unsigned char first.
        for (char& ch : text) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        c.reply(text + "!");
    });
    bot.onRoom([&](const Room& room) { std::cout << "in " << room.address << " as " << bot.self()->str() << std::endl; });
    // Only an end with reason Stopped gives exit status 0, so a calling script can tell other
    // endings from it.
    return bot.run().reason == supervise::EndReason::Stopped ? 0 : 1;
}
