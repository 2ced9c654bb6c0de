// The buddies reported online, as a session keeps them: 100 entries, a free
// entry an empty userRef. Entries are stored only as far as one was ever
// taken, so a session that never hears of a buddy holds none (a fleet keeps
// thousands of sessions); an entry never taken reads as a free one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "parleybot/records.h"

namespace parleybot::detail {

class PalList {
public:
    static constexpr std::size_t kEntries = 100;

    // Entry i (i < kEntries).
    const userRef& operator[](std::size_t i) const { return i < used_.size() ? used_[i] : kFree; }
    userRef& operator[](std::size_t i) {
        if (i >= used_.size()) used_.resize(std::min(i + 1, kEntries));
        return used_[i];
    }

    // The entries stored so far, in order; every entry after them is free.
    auto begin() { return used_.begin(); }
    auto end() { return used_.end(); }
    auto begin() const { return used_.begin(); }
    auto end() const { return used_.end(); }

    // The first free entry, or null when all 100 are taken.
    userRef* firstFree() {
        for (userRef& entry : used_) {
            if (entry.userName.empty()) return &entry;
        }
        if (used_.size() == kEntries) return nullptr;
        return &used_.emplace_back();
    }

    // Entry by entry, over all 100.
    friend bool operator==(const PalList& a, const PalList& b) {
        for (std::size_t i = 0; i < kEntries; ++i) {
            if (!(a[i] == b[i])) return false;
        }
        return true;
    }

private:
    static inline const userRef kFree{};
    std::vector<userRef> used_;
};

}  // namespace parleybot::detail
