/*
 * Turns counts, values and histograms into Prometheus text by appending lines to one growing
 * string. The counter, gauge and histogram calls first open their family, which writes the header
 * lines if the name differs from the previous one, and then append samples. Because only the last
 * family name is remembered, a caller must finish one family before starting the next. Histograms
 * are filled separately and only read here, where their per-bound counts are summed into running
 * totals.
 */
#include "metrics/exposition.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace parleybot::metrics {

Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)), counts_(bounds_.size(), 0) {}

Histogram::Histogram(std::vector<double> bounds, std::vector<std::uint64_t> counts,
                     std::uint64_t count, double sum)
    : bounds_(std::move(bounds)), counts_(std::move(counts)), count_(count), sum_(sum) {
    // Writing a histogram indexes the counts by bound, so both must have the same length: missing
    // counts become zero and surplus ones are dropped.
    counts_.resize(bounds_.size(), 0);
}

void Histogram::observe(double value) {
    // Finds the first bound not below the value, so a value equal to a bound belongs to it. With
    // bounds 1 and 5, a 5 goes to the second, while a 7 raises only the count and the sum.
    const auto at = std::lower_bound(bounds_.begin(), bounds_.end(), value);
    if (at != bounds_.end()) ++counts_[static_cast<std::size_t>(at - bounds_.begin())];
    ++count_;
    sum_ += value;
}

std::string escapeLabelValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string escapeHelp(std::string_view help) {
    std::string out;
    out.reserve(help.size());
    for (char c : help) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string formatValue(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    // The shortest text that reads back as the same double.
    char buffer[32];
    // The shortest form of a double fits in 32 characters. No terminator is written, so the string
    // is built from the end pointer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

void Exposition::family(std::string_view name, std::string_view help, std::string_view type) {
    if (family_ == name) return;
    family_ = name;
    out_ += "# HELP ";
    out_ += name;
    out_ += ' ';
    out_ += escapeHelp(help);
    out_ += "\n# TYPE ";
    out_ += name;
    out_ += ' ';
    out_ += type;
    out_ += '\n';
}

void Exposition::sample(std::string_view name, Labels labels, std::string_view value,
                        const Label* extra) {
    out_ += name;
    if (labels.size() != 0 || extra) {
        out_ += '{';
        bool first = true;
        auto add = [&](const Label& l) {
            if (!first) out_ += ',';
            first = false;
            out_ += l.name;
            out_ += "=\"";
            out_ += escapeLabelValue(l.value);
            out_ += '"';
        };
        for (const Label& l : labels) add(l);
        if (extra) add(*extra);
        out_ += '}';
    }
    out_ += ' ';
    out_ += value;
    out_ += '\n';
}

void Exposition::counter(std::string_view name, std::string_view help, std::uint64_t value,
                         Labels labels) {
    family(name, help, "counter");
    sample(name, labels, std::to_string(value));
}

void Exposition::gauge(std::string_view name, std::string_view help, double value,
                       Labels labels) {
    family(name, help, "gauge");
    sample(name, labels, formatValue(value));
}

void Exposition::histogram(std::string_view name, std::string_view help, const Histogram& h,
                           Labels labels) {
    family(name, help, "histogram");
    const std::string bucket = std::string(name) + "_bucket";
    // Counts 2 and 3 with a total of 6 are written as buckets 2, 5 and, for +Inf, 6.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < h.bounds().size(); ++i) {
        cumulative += h.counts()[i];
        // Label holds only views, so this text needs a name to outlive the sample call.
        const std::string le = formatValue(h.bounds()[i]);
        const Label bound{"le", le};
        sample(bucket, labels, std::to_string(cumulative), &bound);
    }
    const Label inf{"le", "+Inf"};
    sample(bucket, labels, std::to_string(h.count()), &inf);
    sample(std::string(name) + "_sum", labels, formatValue(h.sum()));
    sample(std::string(name) + "_count", labels, std::to_string(h.count()));
}

}  // namespace parleybot::metrics
