/*
 * Builds the server's command line, then learns about the running child from outside, through its
 * printed lines and its /proc entry. Both ports stay 0 until waitListening has read the lines
 * naming them, so it has to run before either port is used.
 */
#include "server_process.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace parleybot::e2e {

namespace {

#ifdef PARLEY_SERVER_PATH
constexpr const char* kServer = PARLEY_SERVER_PATH;
#else
constexpr const char* kServer = "parley-server";
#endif

// Each insert goes to the front, so the limit's prefix is added last: 300 gives prlimit,
// --nofile=300:300 (soft and hard), --, the server, then its arguments.
std::vector<std::string> commandOf(std::vector<std::string> args, std::optional<unsigned> files) {
    args.insert(args.begin(), kServer);
    if (files) {
        const std::string n = std::to_string(*files);
        args.insert(args.begin(), {"/usr/bin/prlimit", "--nofile=" + n + ":" + n, "--"});
    }
    return args;
}

// The port at the end of "... listening on 127.0.0.1:5000".
std::uint16_t portOf(const std::string& line) {
    return static_cast<std::uint16_t>(std::stoul(line.substr(line.rfind(':') + 1)));
}

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> args, std::optional<unsigned> openFiles)
    : child_(commandOf(std::move(args), openFiles)) {}

// The wait starts afresh for each line. The closing line succeeds only if a chat port was read;
// the web port may still be 0.
bool ServerProcess::waitListening(std::chrono::milliseconds wait) {
    while (auto line = child_.line(wait)) {
        if (line->rfind("chat server listening on ", 0) == 0) chatPort_ = portOf(*line);
        if (line->rfind("account web server listening on ", 0) == 0) webPort_ = portOf(*line);
        if (line->find("; Ctrl-C stops") != std::string::npos) return chatPort_ != 0;
    }
    return false;
}

double ServerProcess::cpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(child_.pid()) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After the command name in parentheses come the fields from the 3rd on;
    // utime and stime are the 14th and 15th.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Counting starts at 3 because the text was cut after the last ')', as the command name may
    // itself hold spaces or parentheses.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // Both are in clock ticks: 150 at 100 per second give 1.5.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace parleybot::e2e
