#include "server_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>

namespace parleybot::e2e {

namespace {

#ifdef PARLEY_SERVER_PATH
constexpr const char* kServer = PARLEY_SERVER_PATH;
#else
constexpr const char* kServer = "parley-server";
#endif

using Clock = std::chrono::steady_clock;

// The port at the end of "... listening on 127.0.0.1:5000" in `text`.
std::uint16_t portAfter(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return 0;
    const auto eol = text.find('\n', at);
    if (eol == std::string::npos) return 0;
    const auto colon = text.rfind(':', eol);
    return static_cast<std::uint16_t>(std::stoul(text.substr(colon + 1, eol - colon - 1)));
}

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> args, std::optional<rlim_t> openFiles) {
    args.insert(args.begin(), kServer);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        if (openFiles) {
            const rlimit limit{*openFiles, *openFiles};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGTERM);
        if (!exitCode(std::chrono::seconds(5))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    errors(std::chrono::milliseconds(200));
    // A sanitizer's report would otherwise be lost with the pipe.
    if (errText_.find("Sanitizer") != std::string::npos ||
        errText_.find("runtime error") != std::string::npos)
        std::cerr << errText_;
    for (int fd : {out_, err_})
        if (fd >= 0) ::close(fd);
}

bool ServerProcess::pump(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[2] = {{outEof_ ? -1 : out_, POLLIN, 0}, {errEof_ ? -1 : err_, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(std::min<long>(left.count(), 50))) < 0) return false;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
            (i == 0 ? outEof_ : errEof_) = true;
        } else {
            (i == 0 ? outText_ : errText_).append(buf, static_cast<std::size_t>(n));
        }
    }
    return true;
}

bool ServerProcess::waitListening(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (outText_.find("; Ctrl-C stops") == std::string::npos) {
        if (outEof_ || !pump(deadline)) return false;
    }
    chatPort_ = portAfter(outText_, "chat server listening on ");
    webPort_ = portAfter(outText_, "account web server listening on ");
    return chatPort_ != 0;
}

std::optional<int> ServerProcess::exitCode(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (!exited_) {
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
            exited_ = true;
            break;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        ::usleep(10'000);
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

std::string ServerProcess::errors(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (!errEof_ && pump(deadline)) {
    }
    return errText_;
}

double ServerProcess::cpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name in parentheses; utime and stime are the
    // 14th and 15th fields of the line.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long ServerProcess::residentKiB() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

}  // namespace parleybot::e2e
