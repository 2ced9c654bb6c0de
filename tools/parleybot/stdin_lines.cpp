#include "stdin_lines.h"

#include <unistd.h>

#include <array>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <deque>
#include <iostream>
#include <thread>

namespace parleybot::cli {

struct StdinLines::Impl : std::enable_shared_from_this<StdinLines::Impl> {
    asio::io_context& io;
    LineHandler onLine;
    EndHandler onEnd;
    asio::posix::stream_descriptor in{io};
    std::array<char, 64 * 1024> chunk{};
    std::string pending;
    bool ended = false;
    std::thread reader;
    std::deque<std::string> queued;
    bool busy = false;

    Impl(asio::io_context& context, LineHandler line, EndHandler end)
        : io(context), onLine(std::move(line)), onEnd(std::move(end)) {}

    void start() {
        asio::error_code ec;
        in.assign(::dup(STDIN_FILENO), ec);
        if (!ec) {
            // A descriptor the reactor cannot watch fails at its first read.
            readMore();
            return;
        }
        startThread();
    }

    void startThread() {
        reader = std::thread([self = shared_from_this()] {
            std::string line;
            while (std::getline(std::cin, line)) {
                asio::post(self->io, [self, line] { self->deliver(line); });
            }
            asio::post(self->io, [self] { self->finish(); });
        });
    }

    void readMore() {
        if (ended) return;
        in.async_read_some(asio::buffer(chunk), [self = shared_from_this()](
                                                    const asio::error_code& ec, std::size_t n) {
            if (self->ended) return;
            if (ec == std::errc::operation_not_permitted || ec == asio::error::operation_not_supported) {
                self->in.close();
                self->startThread();
                return;
            }
            if (ec) {  // end of input, or stdin went away
                if (!self->pending.empty()) self->deliver(std::exchange(self->pending, {}));
                self->finish();
                return;
            }
            self->pending.append(self->chunk.data(), n);
            self->deliverLines();
            self->readMore();
        });
    }

    void deliverLines() {
        std::size_t start = 0;
        for (std::size_t nl; !ended && (nl = pending.find('\n', start)) != std::string::npos;
             start = nl + 1) {
            std::string line = pending.substr(start, nl - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            deliver(line);
        }
        pending.erase(0, start);
    }

    // A line that arrives while another is being handled (inside a yield)
    // waits for it to finish.
    void deliver(std::string line) {
        if (ended) return;
        queued.push_back(std::move(line));
        if (busy) return;
        busy = true;
        while (!queued.empty() && !ended) {
            std::string next = std::move(queued.front());
            queued.pop_front();
            onLine(next);
        }
        busy = false;
    }

    void finish() {
        if (ended) return;
        ended = true;
        asio::error_code ignored;
        in.close(ignored);
        if (onEnd) onEnd();
    }
};

StdinLines::StdinLines(asio::io_context& io, LineHandler onLine, EndHandler onEnd)
    : impl_(std::make_shared<Impl>(io, std::move(onLine), std::move(onEnd))) {}

StdinLines::~StdinLines() {
    impl_->ended = true;
    asio::error_code ignored;
    impl_->in.close(ignored);
    if (impl_->reader.joinable()) impl_->reader.detach();  // blocked in a read of stdin
}

void StdinLines::start() { impl_->start(); }
void StdinLines::stop() { impl_->finish(); }

}  // namespace parleybot::cli
