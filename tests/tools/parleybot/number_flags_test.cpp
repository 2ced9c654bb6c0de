// The numeric flags take finite numbers in their range, and a complaint
// names the range in a few words whatever was typed.
#include <gtest/gtest.h>

#include "parleybot/number_flags.h"

namespace parleybot::cli {
namespace {

TEST(NumberFlags, TakeFiniteNumbersInRangeAndNameTheRangeOtherwise) {
    struct Case {
        std::string text;
        bool zeroToo;
        bool taken;
    };
    // The edges are tried from both sides: 31536000 is taken and 31536001 is not, and 0.0001 falls
    // under the minimum of 0.001. 1e308 is a finite double but out of range, while 1e400 does not
    // fit a double at all.
    const std::vector<Case> cases{
        {"0", true, true},          {"0", false, false},       {"0.0", true, true},
        {"1", true, true},          {"2.5", false, true},      {"1e3", false, true},
        {"31536000", true, true},   {"31536001", true, false}, {"9.3e9", true, false},
        {"1e308", true, false},     {"1e400", true, false},    {"-1", true, false},
        {"-0.5", false, false},     {"nan", true, false},      {"NaN", true, false},
        {"inf", true, false},       {"-inf", true, false},     {"infinity", true, false},
        {"abc", true, false},       {"", true, false},         {"1s", true, false},
        {" 1", true, false},        {"0x10", true, false},     {"0.0001", true, false},
    };
    for (const auto& c : cases) {
        const std::string complaint = checkNumber(c.text, 0.001, kMaxSeconds, c.zeroToo, "seconds");
        // checkNumber answers with an empty string for a number it takes, and with the complaint
        // otherwise.
        EXPECT_EQ(complaint.empty(), c.taken) << "'" << c.text << "': " << complaint;
        if (c.taken) continue;
        EXPECT_NE(complaint.find("from 0.001 to 31536000"), std::string::npos) << complaint;
        // The complaint offers 0 only where the flag accepts it, since 0 lies outside the range it
        // names.
        EXPECT_EQ(complaint.find("0 or ") != std::string::npos, c.zeroToo) << complaint;
        EXPECT_LT(complaint.size(), 100u) << complaint;
    }
    // The typed text is 500 characters long, so a complaint under 120 cannot be repeating it
    // whole.
    EXPECT_LT(checkNumber(std::string(500, '9'), 1, 2, false, "seconds").size(), 120u);
}

}  // namespace
}  // namespace parleybot::cli
