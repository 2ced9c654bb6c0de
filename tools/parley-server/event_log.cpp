#include "event_log.h"

#include <chrono>
#include <ctime>
#include <ostream>

#include <nlohmann/json.hpp>

#include "chat/world.h"

namespace parley::server {

std::string utcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char buffer[40];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%03dZ", static_cast<int>(millis));
    return std::string(buffer, n) + tail;
}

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
        j["time"] = utcNow();
        j["level"] = level;
        j["event"] = event;
        for (const auto& [name, value] : fields) {
            std::visit([&j, &name](const auto& v) { j[name] = v; }, value);
        }
        // Names are the clients' bytes: what is not UTF-8 is replaced.
        line = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } else if (textToo) {
        line = text;
    } else {
        return;
    }
    std::lock_guard lock(mutex_);
    out_ << line << std::endl;
}

}  // namespace parley::server
