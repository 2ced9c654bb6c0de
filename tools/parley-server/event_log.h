// What parley-server tells whoever runs it, one line per event, on stdout:
// as plain text (the default: where it listens, that it stops) or, with
// --log-format json, as one JSON object per line with the time, the level,
// the event and its fields, plus a line per login, refused login and
// logout (text leaves those out, so a caller that never reads the server's
// output is never made to).
//
// No password, passy or cookie is ever a field: a login is logged by name,
// SID and whether it was a guest's; a refused one by the name it gave.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "chat/world_watcher.h"

namespace parley::server {

enum class LogFormat { text, json };

class EventLog : public chat::WorldWatcher {
public:
    using Value = std::variant<std::string, std::int64_t, bool>;
    using Fields = std::vector<std::pair<std::string, Value>>;

    EventLog(LogFormat format, std::ostream& out) : format_(format), out_(out) {}

    // One event: `text` is its line in the text form. Any thread.
    void info(std::string_view event, const Fields& fields, std::string_view text);
    void error(std::string_view event, const Fields& fields, std::string_view text);

    void loggedIn(const chat::Client& c) override;
    void loginRefused(std::string_view name) override;
    void loggedOut(const chat::Client& c) override;

private:
    void write(std::string_view level, std::string_view event, const Fields& fields,
               std::string_view text, bool textToo);

    LogFormat format_;
    std::ostream& out_;
    std::mutex mutex_;
};


}  // namespace parley::server
