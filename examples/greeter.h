// The greeter's behaviour, apart from how it is connected: it welcomes
// everyone who enters its room and answers "hello" with "hello, NAME". The
// program (greeter.cpp) runs it on a real socket; its test replays a
// recorded session to it.
#pragma once

#include <iostream>
#include <map>
#include <string>

#include "parleybot/ParleyBot.h"
#include "parleybot/events.h"

class Greeter : public parleybot::ParleyBotEvents {
public:
    Greeter(std::string room, std::int16_t number) : room_(std::move(room)), number_(number) {}
    parleybot::ParleyBot* bot = nullptr;
    std::string answer = "hello, ";  // what "hello" is answered with, before the name
    bool quiet = false;              // no lines on standard output

    void Connected(Text name, Text, Text, Text) override {
        if (!quiet) std::cout << "logged in as " << name << ", going to " << room_ << "\n";
        bot->rmgotoURL(room_, number_, true);
    }
    // Every inbound frame starts with cmdIn: the occupants a room listing
    // names arrive in the same frame as its roomChange and are not greeted.
    void cmdIn(Text) override { ++frame_; }
    void roomChange(Text, Text, Text, Text, Text, bool, Text, std::int16_t, Text, Text) override {
        listingFrame_ = frame_;
    }
    void usrEnterance(const parleybot::Entity& who) override {
        const std::string sid = bot->sidText(who.sID);
        names_[sid] = who.name;
        if (frame_ == listingFrame_ || sid == bot->sidMine()) return;
        bot->actTalk("Welcome, " + who.name + "!", "wave");
    }
    void actTalking(Text from, Text, Text message, Text) override {
        if (message == "hello" && from != bot->sidMine()) bot->actTalk(answer + names_[std::string(from)], "");
    }

private:
    std::string room_;
    std::int16_t number_;
    std::map<std::string, std::string> names_;
    long frame_ = 0, listingFrame_ = -1;
};
