// The log lines of `run`, `fleet` and `host` with --log-format json: one
// JSON object per line on stderr, with the time (UTC, ISO 8601), the level,
// the bot's name, its SID and room where known, the event (what happened),
// a readable message and the event's own fields. Text, the default, keeps
// each command's own output as it was.
//
// Callers give only what may be shown: the messages come from the
// transcript, which hides every password and passy as ***, and no field is
// ever a secret.
#pragma once

#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

namespace parleybot::cli {

enum class LogFormat { text, json };

// Adds --log-format text|json to a command.
void addLogFormatFlag(CLI::App& command, LogFormat& format);

// Which bot a line is about; empty parts are left out.
struct LogContext {
    std::string bot, sid, room;
};

class JsonLog {
public:
    using Fields = std::vector<std::pair<std::string, nlohmann::json>>;
    explicit JsonLog(std::ostream& out) : out_(out) {}

    // One line. Any thread.
    void write(std::string_view level, const LogContext& context, std::string_view event,
               std::string_view message, const Fields& fields = {});

private:
    std::ostream& out_;
    std::mutex mutex_;
};


}  // namespace parleybot::cli

namespace parleybot::cli {

// Dropped calls for one line: each name once with its count, in the order
// first seen ("actTalk x998, rmgotoURL x2"), cut at `maxBytes` with how many
// names were left out. A full queue of a thousand calls stays one short line.
std::string callsSummary(const std::vector<std::string>& calls, std::size_t maxBytes = 160);

}  // namespace parleybot::cli
