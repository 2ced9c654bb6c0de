// A greeter bot: welcomes everyone who enters its room and answers "hello"
// with "hello, NAME".  greeter HOST PORT NAME PASSY ROOM-URL [ROOM-NUMBER]
#include <iostream>
#include <map>
#include <string>

#include "parleybot/ParleyBot.h"
#include "parleybot/asio.h"

using namespace parleybot;

class Greeter : public ParleyBotEvents {
public:
    Greeter(std::string room, std::int16_t number) : room_(std::move(room)), number_(number) {}
    ParleyBot* bot = nullptr;

    void Connected(Text name, Text, Text, Text) override {
        std::cout << "logged in as " << name << ", going to " << room_ << "\n";
        bot->rmgotoURL(room_, number_, true);
    }
    // Every inbound frame starts with cmdIn: the occupants a room listing
    // names arrive in the same frame as its roomChange and are not greeted.
    void cmdIn(Text) override { ++frame_; }
    void roomChange(Text, Text, Text, Text, Text, bool, Text, std::int16_t, Text, Text) override {
        listingFrame_ = frame_;
    }
    void usrEnterance(const Entity& who) override {
        const std::string sid = bot->sidText(who.sID);
        names_[sid] = who.name;
        if (frame_ == listingFrame_ || sid == bot->sidMine()) return;
        bot->actTalk("Welcome, " + who.name + "!", "wave");
    }
    void actTalking(Text from, Text, Text message, Text) override {
        if (message == "hello" && from != bot->sidMine())
            bot->actTalk("hello, " + names_[std::string(from)], "");
    }

private:
    std::string room_;
    std::int16_t number_;
    std::map<std::string, std::string> names_;
    long frame_ = 0, listingFrame_ = -1;
};

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: greeter HOST PORT NAME PASSY ROOM-URL [ROOM-NUMBER]\n";
        return 2;
    }
    asio::io_context io;
    AsioSocket socket(io);
    AsioHost host(io);
    Greeter greeter(argv[5], static_cast<std::int16_t>(argc > 6 ? std::stoi(argv[6]) : 1));
    ParleyBot bot(socket, host, &greeter);
    greeter.bot = &bot;
    socket.onClosed = [&](const std::error_code& ec) {
        std::cerr << "connection closed: " << ec.message() << "\n";
        io.stop();
    };
    bot.Connect(argv[1], static_cast<std::uint16_t>(std::stoi(argv[2])), argv[3], "", argv[4]);
    io.run();
}
