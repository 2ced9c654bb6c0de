// The supervisor's own steps (the rejoin steps and the silence probe) as
// calls on the bot: the one place that turns a step into its published method.
#include "parleybot/ParleyBot.h"
#include "parleybot/supervisor.h"
#include "overloaded.h"

namespace parleybot {

std::string_view callName(const RejoinStep& step) {
    return std::visit(Overloaded{
                          [](const RoomStep&) { return std::string_view("rmgotoURL"); },
                          [](const IdentityStep&) { return std::string_view("idSetID"); },
                          [](const AvatarStep&) { return std::string_view("idLoadAV"); },
                          [](const BuddyListStep&) { return std::string_view("palSubmitUserList"); },
                          [](const ProbeStep&) { return std::string_view("idSearchforuser"); },
                      },
                      step);
}

void perform(ParleyBot& bot, const RejoinStep& step) {
    std::visit(Overloaded{
                   [&](const RoomStep& r) {
                       bot.rmgotoURL(r.url, r.number, true, r.x, r.y, r.privateRoom, r.privateName);
                   },
                   [&](const IdentityStep& i) { bot.idSetID(i.name, i.location, i.email); },
                   [&](const AvatarStep& a) { bot.idLoadAV(a.filePath, a.number); },
                   [&](const BuddyListStep& b) { bot.palSubmitUserList(b.count, b.users); },
                   [&](const ProbeStep& p) { bot.idSearchforuser(p.text, true, true); },
               },
               step);
}

}  // namespace parleybot
