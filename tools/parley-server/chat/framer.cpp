/*
 * Cuts a byte stream into units: feed appends to one buffer, next copies out one complete unit per
 * call, and consumed moves the offset past it. An oversized header ends this for good, as feed and
 * next then return at once.
 */
#include "chat/framer.h"

#include "chat/bytes.h"

namespace parley::server::chat {

void Framer::feed(std::string_view bytes) {
    if (failed_) return;
    // Waiting until at least half the buffer has been read means an erase never moves more bytes
    // than it drops.
    if (off_ > 0 && off_ >= buf_.size() / 2) {
        buf_.erase(0, off_);
        off_ = 0;
    }
    buf_.append(bytes);
}

std::optional<std::string> Framer::next() {
    if (failed_) return std::nullopt;
    std::string_view rest = std::string_view(buf_).substr(off_);
    if (rest.empty()) return std::nullopt;
    if (static_cast<unsigned char>(rest[0]) == 128) {
        consumed(1);
        return std::string(1, '\x80');
    }
    if (rest.size() < 5) return std::nullopt;
    const std::size_t length = Cursor(rest, 2).u24();
    if (length > maxPayload_) {
        failed_ = true;
        buf_.clear();
        off_ = 0;
        return std::nullopt;
    }
    if (rest.size() < 5 + length) return std::nullopt;
    // Copied before consumed runs, which may free the buffer that rest points into.
    std::string unit(rest.substr(0, 5 + length));
    consumed(5 + length);
    return unit;
}

void Framer::consumed(std::size_t n) {
    off_ += n;
    if (off_ < buf_.size()) return;
    // Nothing left: an idle session keeps no room for the largest frame it
    // ever sent.
    if (buf_.capacity() > kKeptCapacity) {
        std::string().swap(buf_);
    } else {
        buf_.clear();
    }
    off_ = 0;
}

}  // namespace parley::server::chat
