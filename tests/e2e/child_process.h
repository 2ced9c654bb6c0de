// A program of ours run as a child process by an end-to-end test, with
// pipes to its stdin and from its stdout and stderr.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace parleybot::e2e {

// A child process with a pipe to its stdin and one from each of its stdout
// and stderr. Its environment is ours without the PARLEYBOT_ variables (a
// developer's exported secret must not change a test) plus `env`.
class Child {
public:
    explicit Child(std::vector<std::string> args, std::vector<std::string> env = {}) {
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("PARLEYBOT_", 0) != 0) env.emplace_back(*e);
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
            ::execve(args[0].c_str(), pointers(args).data(), pointers(env).data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        toChild_ = in[1];
        out_.fd = out[0];
        err_.fd = err[0];
    }
    ~Child() {
        closeStdin();
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // A sanitizer's report would otherwise be lost with the pipe.
        if (err_.text.find("Sanitizer") != std::string::npos ||
            err_.text.find("runtime error") != std::string::npos)
            std::cerr << err_.text;
        for (int fd : {out_.fd, err_.fd})
            if (fd >= 0) ::close(fd);
    }

    void send(const std::string& line) {
        const std::string l = line + "\n";
        ASSERT_EQ(::write(toChild_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    }
    // Bytes as they are, no newline added; false once the child stops reading.
    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(toChild_, bytes.data(), bytes.size());
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    void signal(int number) { ::kill(pid_, number); }
    void closeStdin() {
        if (toChild_ >= 0) ::close(toChild_);
        toChild_ = -1;
    }

    // The next line of output, or nullopt at the end of output or the deadline.
    std::optional<std::string> line(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (auto nl = out_.text.find('\n'); nl != std::string::npos) {
                std::string l = out_.text.substr(0, nl);
                out_.text.erase(0, nl + 1);
                return l;
            }
            if (out_.eof || !pump(deadline)) return std::nullopt;
        }
    }
    // Everything it prints until it closes its output.
    std::string rest(std::chrono::milliseconds wait) {
        std::string all;
        while (auto l = line(wait)) all += *l + "\n";
        return all + out_.text;
    }
    // Everything it has written to stderr, once it has closed it (or at the deadline).
    std::string errors(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!err_.eof && pump(deadline)) {
        }
        return err_.text;
    }
    // The exit code, or nullopt when it is still running at the deadline.
    std::optional<int> exitCode(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10'000);
        }
        return std::nullopt;
    }
    void interrupt() { ::kill(pid_, SIGINT); }
    // Stops reading its stdout: its next line there meets a pipe with no reader.
    void closeStdout() {
        if (out_.fd >= 0) ::close(out_.fd);
        out_.fd = -1;
        out_.eof = true;
    }
    pid_t pid() const { return pid_; }

private:
    struct Stream {
        int fd = -1;
        std::string text;
        bool eof = false;
    };

    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> p;
        for (auto& t : texts) p.push_back(t.data());
        p.push_back(nullptr);
        return p;
    }

    // Reads what either stream has before the deadline; false once it has passed.
    bool pump(std::chrono::steady_clock::time_point deadline) {
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p[2] = {{out_.eof ? -1 : out_.fd, POLLIN, 0}, {err_.eof ? -1 : err_.fd, POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left.count())) <= 0) return true;
        for (auto [poll, stream] : {std::pair{p[0], &out_}, std::pair{p[1], &err_}}) {
            if (poll.revents == 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(stream->fd, chunk, sizeof chunk);
            if (n <= 0) stream->eof = true;
            else stream->text.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    Stream out_;
    Stream err_;
    bool exited_ = false;
};

}  // namespace parleybot::e2e
