/*
 * Checks a flag's text against a range and words the complaint when it fails.
 */
#include "number_flags.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace parleybot::cli {

namespace {

// Twelve digits keep a large limit readable: 31536000 would print as 3.1536e+07 at the stream's
// default of six.
std::string shown(double v) {
    std::ostringstream out;
    out.precision(12);
    out << v;
    return out.str();
}

}  // namespace

std::string checkNumber(const std::string& text, double min, double max, bool zeroToo,
                        const std::string& unit) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
    // Parsing must reach the end, so "12abc" fails; from_chars accepts "inf" and "nan", hence the
    // isfinite test.
    const bool number = !text.empty() && ec == std::errc{} && at == end && std::isfinite(v);
    if (number && ((zeroToo && v == 0) || (v >= min && v <= max))) return {};
    std::string range = "a number of " + unit + " from " + shown(min) + " to " + shown(max);
    if (zeroToo) range = "0 or " + range;
    return "'" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "' is not " + range;
}

}  // namespace parleybot::cli
