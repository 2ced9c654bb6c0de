// `parleybot host --log-format json`: beside the protocol on stdout, a JSON
// log line on stderr for the bot's login (its name and SID; never the
// password or passy the event also carries), a refused login, each room it
// enters, and every diagnostic and socket close.
#pragma once

#include <string_view>

#include "bot_log.h"
#include "parleybot/event.h"

namespace parleybot::cli {

class HostLog : public EventSink {
public:
    explicit HostLog(JsonLog& log) : log_(log) {}
    void onEvent(const Event& event) override;
    void diagnostic(std::string_view what);
    void socketClosed(std::string_view reason);

private:
    JsonLog& log_;
    LogContext context_;
};

}  // namespace parleybot::cli
