/*
 * Hands out and takes back the X 0 0 Y SIDs by packing X and Y into one 16-bit number, so 0x1FF
 * becomes 1 0 0 255.
 */
#include "chat/sid_pool.h"


namespace parley::server::chat {

std::optional<Sid> ListedSidPool::take() {
    std::uint32_t n;
    if (next_ < kEnd) {
        n = next_++;
    } else if (!released_.empty()) {
        n = released_.front();
        released_.pop_front();
    } else {
        return std::nullopt;
    }
    return Sid::of(static_cast<std::uint8_t>(n >> 8), 0, 0, static_cast<std::uint8_t>(n));
}

void ListedSidPool::release(const Sid& sid) {
    if (!isListed(sid)) return;
    released_.push_back(static_cast<std::uint16_t>(sid.b[0] << 8 | sid.b[3]));
}

}  // namespace parley::server::chat
