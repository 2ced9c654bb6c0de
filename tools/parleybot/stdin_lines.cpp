/*
 * Reads stdin in chunks, cuts them into lines and hands these to the callbacks on the io_context.
 * The usual path is a chain of asynchronous reads on a duplicate of stdin; when the descriptor
 * cannot be watched, a thread with blocking reads takes over. Both paths meet in deliver(), which
 * runs one handler at a time, and in finish(), which reports the end. The flag `ended` turns
 * whatever arrives later into a no-op.
 */
#include "stdin_lines.h"

#include "line_splitter.h"

#include <unistd.h>

#include <array>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <cerrno>
#include <deque>
#include <thread>

namespace parleybot::cli {

// Held by shared_ptr because pending reads, posted pieces and the reader thread each keep a
// reference and may outlast the StdinLines object.
struct StdinLines::Impl : std::enable_shared_from_this<StdinLines::Impl> {
    using Piece = LineSplitter::Piece;

    asio::io_context& io;
    std::size_t maxLine;
    LineHandler onLine;
    OverlongHandler onOverlong;
    EndHandler onEnd;
    asio::posix::stream_descriptor in{io};
    // A member, since the buffer must stay valid until the asynchronous read completes.
    std::array<char, 64 * 1024> chunk{};
    LineSplitter splitter;
    bool ended = false;
    std::thread reader;
    // Fills up mainly on the thread path, where posted pieces can run while onLine yields. The
    // asynchronous path starts no new read until feed() has returned.
    std::deque<Piece> queued;
    bool busy = false;

    Impl(asio::io_context& context, std::size_t limit, LineHandler line,
         OverlongHandler overlong, EndHandler end)
        : io(context),
          maxLine(limit),
          onLine(std::move(line)),
          onOverlong(std::move(overlong)),
          onEnd(std::move(end)),
          splitter(limit, [this](Piece p) { deliver(std::move(p)); }) {}

    void start() {
        asio::error_code ec;
        // Works on a duplicate, so closing `in` leaves descriptor 0 open for the thread to read.
        in.assign(::dup(STDIN_FILENO), ec);
        if (!ec) {
            // A descriptor the reactor cannot watch fails at its first read.
            readMore();
            return;
        }
        startThread();
    }

    // A file the reactor cannot watch: read on a thread of its own, cut into
    // lines there, and each line posted to the loop.
    void startThread() {
        // The thread cuts lines with a splitter of its own and leaves the member one to the loop.
        reader = std::thread([self = shared_from_this()] {
            LineSplitter lines(self->maxLine, [self](Piece p) {
                asio::post(self->io, [self, p = std::move(p)]() mutable { self->deliver(std::move(p)); });
            });
            std::array<char, 64 * 1024> buffer{};
            for (;;) {
                const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR) continue;
                // Zero is the end of input; another error than EINTR ends the reading in the same
                // way.
                if (n <= 0) break;
                lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            }
            lines.finish();
            asio::post(self->io, [self] { self->finish(); });
        });
    }

    void readMore() {
        if (ended) return;
        in.async_read_some(asio::buffer(chunk), [self = shared_from_this()](
                                                    const asio::error_code& ec, std::size_t n) {
            // Closing the descriptor cancels a pending read, whose handler still runs; it must not
            // call back after the end.
            if (self->ended) return;
            // The duplicate shares its file offset with stdin, so the thread goes on from where
            // reading stands.
            if (ec == std::errc::operation_not_permitted || ec == asio::error::operation_not_supported) {
                self->in.close();
                self->startThread();
                return;
            }
            if (ec) {  // end of input, or stdin went away
                self->splitter.finish();
                self->finish();
                return;
            }
            self->splitter.feed(std::string_view(self->chunk.data(), n));
            self->readMore();
        });
    }

    // A line that arrives while another is being handled (inside a yield)
    // waits for it to finish.
    void deliver(Piece piece) {
        if (ended) return;
        queued.push_back(std::move(piece));
        if (busy) return;
        busy = true;
        // A handler may call stop(), so `ended` is tested before each piece and the rest of the
        // queue is dropped. Each piece leaves the queue before its handler runs, because a nested
        // deliver() may add to it.
        while (!queued.empty() && !ended) {
            Piece next = std::move(queued.front());
            queued.pop_front();
            if (next.overlong) {
                onOverlong();
            } else {
                onLine(next.text);
            }
        }
        busy = false;
    }

    // Reached from the end of input, from a read error and from stop(); the flag lets only the
    // first call through, so onEnd runs at most once.
    void finish() {
        if (ended) return;
        ended = true;
        asio::error_code ignored;
        in.close(ignored);
        if (onEnd) onEnd();
    }

};

StdinLines::StdinLines(asio::io_context& io, std::size_t maxLine, LineHandler onLine,
                       OverlongHandler onOverlong, EndHandler onEnd)
    : impl_(std::make_shared<Impl>(io, maxLine, std::move(onLine), std::move(onOverlong),
                                   std::move(onEnd))) {}

// Sets the flag directly instead of calling finish(), so destruction does not call onEnd.
StdinLines::~StdinLines() {
    impl_->ended = true;
    asio::error_code ignored;
    impl_->in.close(ignored);
    // Destroying a joinable std::thread ends the program, and join() could wait for input that
    // never comes.
    if (impl_->reader.joinable()) impl_->reader.detach();  // blocked in a read of stdin
}

void StdinLines::start() { impl_->start(); }
// Stopping counts as an end: onEnd is called from here unless the end was already reported.
void StdinLines::stop() { impl_->finish(); }

}  // namespace parleybot::cli
