// Cutting a byte stream into lines of bounded length, without I/O. A line
// longer than the limit is never held: it is reported once as overlong when
// more than limit+1 bytes of it have come (or at its newline), and the rest
// of it, up to its newline, is dropped as it arrives. A trailing CR is cut
// from every line and does not count.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace parleybot::cli {

class LineSplitter {
public:
    // A whole line (no newline), or an overlong one (empty text).
    struct Piece {
        std::string text;
        bool overlong = false;
    };
    using Sink = std::function<void(Piece)>;

    LineSplitter(std::size_t maxLine, Sink sink) : maxLine_(maxLine), sink_(std::move(sink)) {}

    void feed(std::string_view chunk);
    // End of input: the last line if it had no newline.
    void finish();
    // Bytes held for the line being read; at most the limit.
    std::size_t held() const { return pending_.size(); }

private:
    void startSkipping();
    void emit(std::string line);

    std::size_t maxLine_;
    Sink sink_;
    std::string pending_;
    bool skipping_ = false;  // inside an overlong line, until its newline
};

}  // namespace parleybot::cli
