// Reading HTTP/1.x requests from a connection's bytes, one at a time, with
// no I/O: the bytes go in as they arrive, and the reader says when a whole
// request (headers and body) is there, or that the bytes are not a request
// it will serve. The parsing is Boost.Beast's request parser, which refuses
// what a careful server must refuse (conflicting Content-Length headers, a
// length beside chunked coding, malformed lines); the reader adds limits on
// the header and body size.
//
// Bytes after the end of a request belong to the next one: they stay in the
// reader, and next() starts on them once the answer has gone out, so
// pipelined requests are read (and answered) in order. The one exception is
// the line "!" CR LF that the bot's account requests write after their body,
// outside Content-Length: where the next request would begin, those bytes
// (or the first of them, the rest to come) end the request before, and are
// dropped rather than read as a malformed request of their own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace parley::server::web {

struct HttpRequest {
    std::string method;  // "POST"
    std::string path;    // the target without its query
    std::string cookie;  // the Cookie header ("" when none)
    std::string body;
    bool keepAlive = true;  // HTTP/1.1 without "Connection: close"
};

struct HttpLimits {
    std::size_t headerBytes = 8 * 1024;
    std::size_t bodyBytes = 64 * 1024;
};

class RequestReader {
public:
    enum class State { needMore, ready, bad };

    explicit RequestReader(HttpLimits limits = {});
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // Adds bytes and reads as far as they go; returns the new state. Once a
    // request is ready (or the bytes are bad), further bytes are only kept.
    State feed(std::string_view bytes);
    State state() const { return state_; }

    // When ready: the request.
    const HttpRequest& request() const { return request_; }
    // When bad: the status to answer with (400, 413 or 431) and why.
    int badStatus() const { return badStatus_; }
    const std::string& badReason() const { return badReason_; }

    // Drops the ready request and reads the next one from the bytes kept.
    State next();
    // Bytes received and not yet part of a request handed out.
    std::size_t buffered() const { return pending_.size(); }

private:
    State parse();
    // Drops what of the closing "!" line stands at the start of the bytes.
    void skipClosingLine();
    // The header under way (or whole) is longer than the limit.
    bool headerTooLong() const;

    struct Parser;
    HttpLimits limits_;
    std::unique_ptr<Parser> parser_;
    std::string pending_;
    State state_ = State::needMore;
    HttpRequest request_;
    int badStatus_ = 0;
    // Bytes of the header under way that the parser has taken already.
    std::size_t headerTaken_ = 0;
    // How much of the closing "!" line has been dropped since the last
    // request; npos when none is expected (first request, or other bytes came).
    std::size_t closingLineSeen_ = std::string::npos;
    std::string badReason_;
};

}  // namespace parley::server::web
