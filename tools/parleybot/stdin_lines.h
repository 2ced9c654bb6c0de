// Lines from stdin, read asynchronously on the program's io_context so events
// keep printing while no request arrives. A regular file or /dev/null cannot
// be watched by the reactor; then a reader thread posts the lines instead.
// The next read starts only once every line already read has been handled,
// so a request is never handled inside another one's yield. A line longer
// than the limit is not held: it is reported as overlong and the rest of it
// skipped (line_splitter.h).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <asio/io_context.hpp>

namespace parleybot::cli {

class StdinLines {
public:
    using LineHandler = std::function<void(const std::string& line)>;
    using OverlongHandler = std::function<void()>;
    using EndHandler = std::function<void()>;

    StdinLines(asio::io_context& io, std::size_t maxLine, LineHandler onLine,
               OverlongHandler onOverlong, EndHandler onEnd);
    ~StdinLines();
    StdinLines(const StdinLines&) = delete;
    StdinLines& operator=(const StdinLines&) = delete;

    void start();
    void stop();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace parleybot::cli
