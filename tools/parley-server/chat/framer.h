// Cutting a client's byte stream into units, as the server reads it: a lone
// byte 128 where a frame would begin is a unit of its own; otherwise a
// 5-byte header (sequence byte, 0, 24-bit big-endian payload length L) and
// L payload bytes. Frames longer than the limit are refused (the session is
// then closed), so a hostile length cannot make the server hold megabytes.
// One buffer with a read offset: a long frame in small chunks costs linear
// time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace parley::server::chat {

class Framer {
public:
    explicit Framer(std::size_t maxPayload = 1u << 20) : maxPayload_(maxPayload) {}

    // A new limit for the headers still to come (a session that has logged
    // in may send larger frames than one that has not).
    void setMaxPayload(std::size_t maxPayload) { maxPayload_ = maxPayload; }

    void feed(std::string_view bytes);
    // The next complete unit, or nullopt when more bytes are needed (or the
    // stream has failed).
    std::optional<std::string> next();
    // A header announced more than the limit; nothing more is cut.
    bool failed() const { return failed_; }
    std::size_t buffered() const { return buf_.size() - off_; }
    // The bytes it holds room for (0 once an idle stream has let go).
    std::size_t capacity() const { return buf_.capacity(); }

private:
    static constexpr std::size_t kKeptCapacity = 4096;
    void consumed(std::size_t n);
    std::size_t maxPayload_;
    std::string buf_;
    std::size_t off_ = 0;
    bool failed_ = false;
};

}  // namespace parley::server::chat
