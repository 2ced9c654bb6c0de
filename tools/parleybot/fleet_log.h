// `parleybot fleet --log-format json`: a JSON log line on stderr for every
// bot that logs in, reaches its room or fails (with the reason), naming the
// bot by its base name, its SID and its room.
#pragma once

#include "bot_log.h"
#include "fleet_watch.h"

namespace parleybot::cli::fleet {

class FleetLog : public FleetWatch {
public:
    explicit FleetLog(JsonLog& log) : log_(log) {}
    void changed(const FleetBot& bot, BotState from) override;

private:
    JsonLog& log_;
};

}  // namespace parleybot::cli::fleet
