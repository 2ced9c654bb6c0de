// Checks for the numeric flags of the subcommands. Each names the range it
// takes in words a person can act on, whatever was typed (a 300-digit
// double never shows in a message).
#pragma once

#include <string>

namespace parleybot::cli {

// The text is a finite decimal number (no nan, inf or hex) in [min, max];
// when `zeroToo`, 0 is taken as well. An empty string when it is, else the
// complaint.
std::string checkNumber(const std::string& text, double min, double max, bool zeroToo,
                        const std::string& unit);

// The longest --duration and the other time spans: one year.
inline constexpr double kMaxSeconds = 365.0 * 24 * 3600;

}  // namespace parleybot::cli
