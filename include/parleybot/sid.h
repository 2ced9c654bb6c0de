// parleybot::Sid: a participant's SID as a value. It is made from the SID
// text every event carries ("1 2 3 4"), from a sidNo record, or from the four
// raw bytes an instant message carries, and compares by its four numbers.
// It converts to the text and to the record, so it can be given wherever a
// published method takes a SID text or a sidNo.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "parleybot/records.h"

namespace parleybot {

class Sid {
public:
    Sid() : Sid(sidNo{}) {}
    Sid(const sidNo& record);  // NOLINT: a record is a SID
    /// From a SID text; InvalidArgument when it is not four numbers 0..255.
    static Sid fromText(std::string_view text);
    /// From the first four raw bytes of the wire form (an IM's sidFrom);
    /// InvalidArgument when fewer are given.
    static Sid fromBytes(std::string_view fourBytes);

    const std::string& str() const { return text_; }
    const sidNo& record() const { return record_; }
    bool isZero() const { return record_ == sidNo{}; }

    operator std::string_view() const { return text_; }  // NOLINT: the edge takes texts
    operator const sidNo&() const { return record_; }     // NOLINT: ... and records

    friend bool operator==(const Sid& a, const Sid& b) { return a.record_ == b.record_; }

private:
    sidNo record_;
    std::string text_;
};

}  // namespace parleybot

template <>
struct std::hash<parleybot::Sid> {
    std::size_t operator()(const parleybot::Sid& s) const noexcept {
        return std::hash<std::string>{}(s.str());
    }
};
