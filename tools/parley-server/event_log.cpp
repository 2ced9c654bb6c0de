/*
 * Funnels messages from callers and login events from the world into one write, which builds the
 * whole line first and takes the lock only to put it out, so threads sharing this log never mix
 * their lines.
 */
#include "event_log.h"

#include <chrono>
#include <ctime>
#include <ostream>

#include <nlohmann/json.hpp>

#include "chat/world.h"
#include "clock_text.h"

namespace parley::server {

void EventLog::info(std::string_view event, const Fields& fields, std::string_view text) {
    write("info", event, fields, text, true);
}

void EventLog::error(std::string_view event, const Fields& fields, std::string_view text) {
    write("error", event, fields, text, true);
}

void EventLog::loggedIn(const chat::Client& c) {
    write("info", "login", {{"name", c.name}, {"sid", c.sid.text()}, {"guest", c.guest}}, {},
          false);
}

void EventLog::loginRefused(std::string_view name) {
    write("warning", "login_refused", {{"name", std::string(name)}}, {}, false);
}

void EventLog::loggedOut(const chat::Client& c) {
    write("info", "logout", {{"name", c.name}, {"sid", c.sid.text()}}, {}, false);
}

void EventLog::write(std::string_view level, std::string_view event, const Fields& fields,
                     std::string_view text, bool textToo) {
    std::string line;
    if (format_ == LogFormat::json) {
        nlohmann::ordered_json j;
        j["time"] = parley::clock_text::utcTimestamp();
        j["level"] = level;
        j["event"] = event;
        for (const auto& [name, value] : fields) {
            // The visit keeps each value's own type, so a guest of true becomes a JSON boolean,
            // not a string; a field called time, level or event would replace the entry set above.
            std::visit([&j, &name](const auto& v) { j[name] = v; }, value);
        }
        // Names are the clients' bytes: what is not UTF-8 is replaced.
        line = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } else if (textToo) {
        line = text;
    } else {
        return;
    }
    // endl also flushes, so a reader on a pipe gets each line as it happens.
    std::lock_guard lock(mutex_);
    out_ << line << std::endl;
}

}  // namespace parley::server
