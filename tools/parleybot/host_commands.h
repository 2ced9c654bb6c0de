// Commands in `parleybot host`: the host program registers them, the bot's
// router parses their uses (the same rules and the same room model as
// parleybot::Bot) and prints each use as a line; the program answers a use
// by its number and the answer goes to the channel of that use.
//
//   {"id":1,"command":{"name":"add","args":["int","int"],"help":"adds"}}
//       optional: "aliases":[...], "cooldown":[uses, seconds, "user"|"room"]
//   {"event":"command","use":7,"name":"add","args":[2,3],"author":{...},"channel":"room"}
//   {"id":2,"reply":{"use":7,"text":"5"}}
//   {"id":3,"describe":"commands"}
//
// Help, usage lines, cooldown refusals are answered by the router itself.
// The prefix is "!". A use can be answered until 1024 newer uses have come.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "json_values.h"
#include "parleybot/ParleyBot.h"
#include "parleybot/chat_commands/router.h"
#include "world/room_model.h"

namespace parleybot::cli {

class HostCommands : public EventSink {
public:
    HostCommands(ParleyBot& bot, std::function<void(const json&)> sink);

    void onEvent(const Event& event) override;

    /// The "command" request: registers one; the result names it with its usage.
    json add(const json& decl);
    /// The "reply" request: answers a use in its channel.
    json reply(const json& answer);
    /// Every registered command with its arguments, help and usage.
    json describe() const;

private:
    void used(chat_commands::Context& context);
    void answer(const Said& said, std::string_view text);

    ParleyBot& bot_;
    std::function<void(const json&)> sink_;
    world::RoomModel model_;
    chat_commands::Router router_{"!"};
    std::int64_t lastUse_ = 0;
    std::map<std::int64_t, Said> uses_;  // the use's author and channel
};

/// Hands every event to two sinks, in order.
class TeeEvents : public EventSink {
public:
    TeeEvents(EventSink& first, EventSink*& second) : first_(first), second_(second) {}
    void onEvent(const Event& event) override {
        first_.onEvent(event);
        if (second_) second_->onEvent(event);
    }

private:
    EventSink& first_;
    EventSink*& second_;
};

}  // namespace parleybot::cli
