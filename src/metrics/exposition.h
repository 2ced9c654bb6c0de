// Prometheus' text exposition format (version 0.0.4), written by hand: no
// Debian package offers a C++ client library, and what a scrape needs is
// small. Whoever keeps the numbers keeps them as plain integers where they
// change; a scrape writes them out through an Exposition, so counting costs
// nothing more when nobody looks.
//
// - A family's HELP and TYPE lines come once, before its first sample; a
//   family's samples (one per label set) are written one after another.
// - Label values and HELP texts are escaped as the format asks (backslash,
//   double quote in label values, newline).
// - A Histogram keeps a count per upper bound; it is written with
//   cumulative buckets, the +Inf bucket, _sum and _count.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace parleybot::metrics {

struct Label {
    std::string_view name;
    std::string_view value;
};
using Labels = std::initializer_list<Label>;

class Histogram {
public:
    // Upper bounds, ascending.
    explicit Histogram(std::vector<double> bounds);
    // One kept elsewhere: `counts` per bound (not cumulative), `count` of
    // every observation.
    Histogram(std::vector<double> bounds, std::vector<std::uint64_t> counts, std::uint64_t count,
              double sum);
    void observe(double value);

    const std::vector<double>& bounds() const { return bounds_; }
    // Observations at or below each bound, not cumulative.
    const std::vector<std::uint64_t>& counts() const { return counts_; }
    std::uint64_t count() const { return count_; }
    double sum() const { return sum_; }

private:
    std::vector<double> bounds_;
    std::vector<std::uint64_t> counts_;
    std::uint64_t count_ = 0;
    double sum_ = 0;
};

class Exposition {
public:
    void counter(std::string_view name, std::string_view help, std::uint64_t value,
                 Labels labels = {});
    void gauge(std::string_view name, std::string_view help, double value, Labels labels = {});
    void histogram(std::string_view name, std::string_view help, const Histogram& h,
                   Labels labels = {});

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

    // The media type of a scrape's answer.
    static constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

private:
    void family(std::string_view name, std::string_view help, std::string_view type);
    void sample(std::string_view name, Labels labels, std::string_view value,
                const Label* extra = nullptr);

    std::string out_;
    std::string family_;  // the family whose samples are being written
};

std::string escapeLabelValue(std::string_view value);
std::string escapeHelp(std::string_view help);
// A sample value: integers as such, +Inf, -Inf, NaN.
std::string formatValue(double value);

}  // namespace parleybot::metrics
