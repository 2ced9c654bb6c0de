/*
 * Runs a browser as a child process and steers it with DevTools messages over two pipes, each
 * message being JSON ended by a zero byte. The constructor starts it, opens the page and attaches
 * to it; the session id gained there is what call needs, and evaluate and screenshot go through
 * call. Everything passes through send, which blocks until its own answer arrives or time runs
 * out, so requests go one at a time. A browser that did not start or attach shows up as empty
 * results from those methods.
 */
#include "headless_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace parleybot::e2e {

using nlohmann::json;

HeadlessBrowser::HeadlessBrowser(const std::string& url) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char dir[] = "/tmp/parley-browser-XXXXXX";
    if (!::mkdtemp(dir)) return;
    profile_ = dir;
    int commands[2], answers[2];
    if (::pipe(commands) != 0 || ::pipe(answers) != 0) return;
    std::vector<std::string> args = {kPath, "--headless", "--no-sandbox", "--disable-gpu",
                                     "--disable-dev-shm-usage", "--no-first-run",
                                     "--disable-extensions", "--disable-background-networking",
                                     "--disable-sync", "--hide-scrollbars", "--mute-audio",
                                     "--window-size=960,640", "--remote-debugging-pipe",
                                     "--user-data-dir=" + profile_, "about:blank"};
    pid_ = ::fork();
    // With --remote-debugging-pipe the browser reads commands from descriptor 3 and writes answers
    // to 4, so the pipe ends are moved there before the exec.
    if (pid_ == 0) {
        ::dup2(commands[0], 3);
        ::dup2(answers[1], 4);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // Drops what the child inherited, including the parent's pipe ends; holding those would
        // keep the browser from seeing its command pipe close.
        for (int fd = 5; fd < 1024; ++fd) ::close(fd);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    // The child's ends are closed in the parent by now, so a browser that exits gives end of file
    // on the next read instead of a wait until the deadline.
    toBrowser_ = commands[1];
    fromBrowser_ = answers[0];
    // This wait also covers the browser's start, as the command sits in the pipe until it is read.
    // With flatten, later messages reach the page by carrying the session id at their top level.
    const auto target = send("Target.createTarget", {{"url", url}}, std::nullopt, std::chrono::seconds(20));
    if (!target) return;
    const auto attached = send("Target.attachToTarget",
                               {{"targetId", (*target)["targetId"]}, {"flatten", true}},
                               std::nullopt, std::chrono::seconds(10));
    if (attached) sessionId_ = (*attached)["sessionId"].get<std::string>();
}

HeadlessBrowser::~HeadlessBrowser() {
    if (toBrowser_ >= 0) ::close(toBrowser_);
    if (fromBrowser_ >= 0) ::close(fromBrowser_);
    // After a failed fork pid_ is -1, and kill with -1 would signal every process it may. The
    // child is reaped before its profile is removed.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!profile_.empty()) std::filesystem::remove_all(profile_, ignored);
}

// Answers are matched by id. Events, and late answers to requests that timed out, are dropped
// while looking for it.
std::optional<json> HeadlessBrowser::send(const std::string& method, json params,
                                          const std::optional<std::string>& session,
                                          std::chrono::milliseconds wait) {
    if (toBrowser_ < 0) return std::nullopt;
    const int id = nextId_++;
    json message = {{"id", id}, {"method", method}, {"params", params.is_null() ? json::object() : params}};
    if (session) message["sessionId"] = *session;
    std::string bytes = message.dump();
    bytes.push_back('\0');
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(toBrowser_, bytes.data() + at, bytes.size() - at);
        if (n <= 0) return std::nullopt;
        at += static_cast<std::size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // One read may hold several messages or part of one; an unfinished tail stays in received_
        // for the next read or the next call.
        for (auto end = received_.find('\0'); end != std::string::npos; end = received_.find('\0')) {
            const json answer = json::parse(received_.substr(0, end), nullptr, false);
            received_.erase(0, end + 1);
            if (!answer.is_object() || answer.value("id", -1) != id) continue;  // an event
            if (answer.contains("error")) return std::nullopt;
            return answer.value("result", json::object());
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fromBrowser_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which alone decides
        // when to give up.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[65536];
        const ssize_t n = ::read(fromBrowser_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        received_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<json> HeadlessBrowser::call(const std::string& method, json params,
                                          std::chrono::milliseconds deadline) {
    if (!sessionId_) return std::nullopt;
    return send(method, std::move(params), sessionId_, deadline);
}

std::optional<json> HeadlessBrowser::evaluate(const std::string& expression) {
    const auto result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    if (!result || result->contains("exceptionDetails")) return std::nullopt;
    // An expression that yields undefined has no value field and gives a JSON null, unlike the
    // nullopt of a failure.
    return (*result)["result"].value("value", json());
}

std::string HeadlessBrowser::screenshot() {
    const auto shot = call("Page.captureScreenshot", {{"format", "png"}});
    if (!shot) return {};
    return decodeBase64((*shot).value("data", std::string()));
}

// Collects six bits per character and emits a byte once eight are there. For "TWFu", T and W (19,
// 22) make 1238 in 12 bits; shifted right by 4 that is 77, "M", and the 4 bits left over begin the
// next byte.
std::string decodeBase64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) continue;  // padding, line breaks
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Bits already emitted stay in the higher places; the mask hides them, and being
            // unsigned they shift out harmlessly.
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

}  // namespace parleybot::e2e
