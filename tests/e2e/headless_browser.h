// Debian's chromium, headless, as a child process of a test, driven through
// its DevTools protocol over --remote-debugging-pipe: the browser reads
// commands on its descriptor 3 and writes answers and events on 4, each a
// JSON text ended by a NUL byte. One page (a target attached in flat mode).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace parleybot::e2e {

class HeadlessBrowser {
public:
    static constexpr const char* kPath = "/usr/bin/chromium";

    // Starts the browser with a profile in a temp directory, and opens one
    // page at `url`. ok() tells whether both worked.
    explicit HeadlessBrowser(const std::string& url);
    ~HeadlessBrowser();
    bool ok() const { return sessionId_.has_value(); }

    // A method of the page's session; its "result", or nullopt on an error
    // answer or when none came before the deadline.
    std::optional<nlohmann::json> call(const std::string& method, nlohmann::json params = {},
                                       std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // The value of a JavaScript expression in the page, returned by value.
    std::optional<nlohmann::json> evaluate(const std::string& expression);
    // A PNG of the page; empty when it could not be taken.
    std::string screenshot();

private:
    std::optional<nlohmann::json> send(const std::string& method, nlohmann::json params,
                                       const std::optional<std::string>& session,
                                       std::chrono::milliseconds deadline);
    pid_t pid_ = -1;
    int toBrowser_ = -1, fromBrowser_ = -1;
    std::string received_;
    int nextId_ = 1;
    std::string profile_;
    std::optional<std::string> sessionId_;
};

std::string decodeBase64(const std::string& text);

}  // namespace parleybot::e2e
