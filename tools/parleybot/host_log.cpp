/*
 * Picks a few events out of the bot's stream and logs them together with a running context of bot
 * name, SID and room. Login and room changes update that context before their own line is written,
 * so the line already carries the new values. Other events are ignored.
 */
#include "host_log.h"

#include "overloaded.h"
#include "transcript.h"

namespace parleybot::cli {

void HostLog::onEvent(const Event& event) {
    std::visit(Overloaded{
                   [&](const events::Connected& e) {
                       context_.bot = printable(e.userName);
                       context_.sid = printable(e.sID);
                       log_.write("info", context_, "logged_in", "logged in");
                   },
                   [&](const LoginOutcome& o) {
                       if (!o.loggedIn) log_.write("warning", context_, "login_refused", "login refused");
                   },
                   [&](const events::roomChange& e) {
                       context_.room = printable(e.roomURL);
                       log_.write("info", context_, "in_room", "in room " + context_.room,
                                  {{"name", printable(e.roomName)}});
                   },
                   [](const auto&) {},
               },
               event);
}

void HostLog::diagnostic(std::string_view what) {
    log_.write("warning", context_, "diagnostic", printable(what));
}

void HostLog::socketClosed(std::string_view reason) {
    // Logged before the clearing, so this line still tells which session and room were lost. The
    // bot name is kept for later lines.
    log_.write("warning", context_, "socket_closed", printable(reason));
    context_.sid.clear();
    context_.room.clear();
}

}  // namespace parleybot::cli
