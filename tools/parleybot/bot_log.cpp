/*
 * Writes structured log lines and condenses lists of calls to fit in one. JsonLog builds each
 * object on the calling thread and shares only the output stream, guarded by its mutex;
 * callsSummary keeps no state and returns plain text.
 */
#include "bot_log.h"

#include "clock_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <map>
#include <ostream>

namespace parleybot::cli {

// `format` is written when the command line is parsed, so it must outlive this call; without the
// flag it keeps the value it had.
void addLogFormatFlag(CLI::App& command, LogFormat& format) {
    const std::map<std::string, LogFormat> names{{"text", LogFormat::text}, {"json", LogFormat::json}};
    command
        .add_option("--log-format", format,
                    "text (the default) or json: one JSON object per line on stderr with the "
                    "time, level, bot, SID, room, event and its fields")
        ->transform(CLI::CheckedTransformer(names, CLI::ignore_case));
}

void JsonLog::write(std::string_view level, const LogContext& context, std::string_view event,
                    std::string_view message, const Fields& fields) {
    // In this order, the time first, whatever the names of the fields.
    nlohmann::ordered_json line{{"time", parley::clock_text::utcTimestamp()}, {"level", level}};
    if (!context.bot.empty()) line["bot"] = context.bot;
    if (!context.sid.empty()) line["sid"] = context.sid;
    if (!context.room.empty()) line["room"] = context.room;
    line["event"] = event;
    if (!message.empty()) line["message"] = message;
    // A field named like an earlier key, say "event", replaces that value in its place.
    for (const auto& [name, value] : fields) line[name] = value;
    // Bytes that are not UTF-8 are replaced rather than thrown on.
    const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Serialising is done before the lock, which covers just the write and flush, so lines from
    // several threads do not mix.
    const std::lock_guard lock(mutex_);
    out_ << text << '\n' << std::flush;
}

}  // namespace parleybot::cli

namespace parleybot::cli {

std::string callsSummary(const std::vector<std::string>& calls, std::size_t maxBytes) {
    std::vector<std::pair<std::string_view, std::size_t>> counts;
    for (const std::string& call : calls) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == call; });
        if (it == counts.end()) {
            counts.emplace_back(call, 1);
        } else {
            ++it->second;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        std::string piece = (out.empty() ? "" : ", ") + std::string(counts[i].first.substr(0, maxBytes)) +
                            " x" + std::to_string(counts[i].second);
        // With maxBytes 20, "actTalk x998" (12 bytes) fits, but ", rmgotoURL x2" would make 26, so
        // the result is "actTalk x998, and 1 more names"; the tail is not counted against the
        // limit.
        if (out.size() + piece.size() > maxBytes) {
            out += (out.empty() ? "" : ", ") + std::string("and ") + std::to_string(counts.size() - i) +
                   " more names";
            break;
        }
        out += piece;
    }
    return out;
}

}  // namespace parleybot::cli
