#include "chat/framer.h"

namespace parley::server::chat {

void Framer::feed(std::string_view bytes) {
    if (failed_) return;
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
        ++off_;
        return std::string(1, '\x80');
    }
    if (rest.size() < 5) return std::nullopt;
    std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(rest[2])) << 16) |
                         (static_cast<std::size_t>(static_cast<unsigned char>(rest[3])) << 8) |
                         static_cast<unsigned char>(rest[4]);
    if (length > maxPayload_) {
        failed_ = true;
        buf_.clear();
        off_ = 0;
        return std::nullopt;
    }
    if (rest.size() < 5 + length) return std::nullopt;
    std::string unit(rest.substr(0, 5 + length));
    off_ += 5 + length;
    if (off_ == buf_.size()) {
        buf_.clear();
        off_ = 0;
    }
    return unit;
}

}  // namespace parley::server::chat
