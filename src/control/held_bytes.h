// HeldBytes: the framer's buffer. A std::string whose size is a high-water
// mark that only grows; `size()` is what it holds. So memory written once
// is written again without being filled first (the next long frame), and a
// long frame's chunks can be written around the caches (appendStreaming): a
// 16 MiB frame would otherwise push everything else out of them, and its
// bytes are read once, when it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parleybot::control {

class HeldBytes {
public:
    std::size_t size() const { return used_; }
    std::size_t capacity() const { return bytes_.capacity(); }
    const char* data() const { return bytes_.data(); }
    std::string_view view() const { return {bytes_.data(), used_}; }

    void clear() { used_ = 0; }
    // The memory is given back.
    void release() {
        std::string().swap(bytes_);
        used_ = 0;
    }
    void assign(std::string_view bytes) {
        used_ = 0;
        append(bytes);
    }
    void append(std::string_view bytes) {
        if (!bytes.empty()) std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
    }
    // Bytes whose value nobody reads (room before the held ones).
    void skip(std::size_t n) { (void)extend(n); }
    void erasePrefix(std::size_t n) {
        fence();
        std::memmove(bytes_.data(), bytes_.data() + n, used_ - n);
        used_ -= n;
    }
    // At least n bytes of memory, before any are held (the address it gives
    // is the one later bytes are placed by). Not filled: its pages are
    // touched only as bytes arrive, as a frame's header may announce 16 MiB
    // that never come.
    void reserveEmpty(std::size_t n) {
        used_ = 0;
        if (bytes_.capacity() >= n) return;
        std::string fresh;
        fresh.reserve(n);
        bytes_.swap(fresh);
    }
    void swap(HeldBytes& other) noexcept {
        bytes_.swap(other.bytes_);
        std::swap(used_, other.used_);
        std::swap(streamed_, other.streamed_);
    }
    // Takes over a string's bytes as the ones held.
    void adopt(std::string& bytes) {
        bytes_.swap(bytes);
        used_ = bytes_.size();
    }

    // append, writing past the caches; fence() before the bytes are handed on.
    void appendStreaming(std::string_view bytes) {
#if defined(__SSE2__)
        char* to = extend(bytes.size());
        const char* from = bytes.data();
        std::size_t n = bytes.size();
        const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(to) & 15)) & 15;
        if (n < head + 16) return (void)std::memcpy(to, from, n);
        std::memcpy(to, from, head);
        std::size_t i = head;
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), v);
        }
        std::memcpy(to + i, from + i, n - i);
        streamed_ = true;
#else
        append(bytes);
#endif
    }
    // Orders the streamed bytes before what follows (a reader elsewhere).
    void fence() {
#if defined(__SSE2__)
        if (streamed_) _mm_sfence();
#endif
        streamed_ = false;
    }

private:
    // Room for n more bytes held, returned.
    char* extend(std::size_t n) {
        const std::size_t at = used_;
        if (at + n > bytes_.size()) bytes_.resize(at + n);
        used_ = at + n;
        return bytes_.data() + at;
    }

    std::string bytes_;
    std::size_t used_ = 0;
    bool streamed_ = false;
};

}  // namespace parleybot::control
