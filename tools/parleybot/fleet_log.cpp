/*
 * Turns three of a bot's state changes into JSON log records. The state just reached picks the
 * record; the state it left is used only for a failure, to tell how far the bot had come. Waiting
 * and connecting write nothing.
 */
#include "fleet_log.h"

#include "transcript.h"

namespace parleybot::cli::fleet {

void FleetLog::changed(const FleetBot& bot, BotState from) {
    const LogContext context{printable(bot.baseName()), bot.sid(), printable(bot.room())};
    switch (bot.state()) {
        case BotState::entering:
            log_.write("info", context, "logged_in", "logged in");
            break;
        case BotState::inRoom:
            log_.write("info", context, "in_room", "in its room");
            break;
        case BotState::failed:
            log_.write("warning", context, "failed", "failed: " + bot.reason(),
                       {{"reason", bot.reason()}, {"was", stateName(from)}});
            break;
        case BotState::waiting:
        case BotState::connecting: break;
    }
}

}  // namespace parleybot::cli::fleet
