/*
 * Pins the exact text that metrics are exposed in for Prometheus. Counter, gauge and histogram
 * calls each append to one Exposition, whose text() then returns everything in call order; the
 * escaping and number formatting helpers are tested directly as well. Whole strings are compared
 * where layout matters, so a change in spacing, label order or line ends fails here.
 */
#include "metrics/exposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace parleybot::metrics {
namespace {

TEST(Exposition, FamilyHeadOnceThenOneSamplePerLabelSet) {
    Exposition out;
    out.counter("x_total", "Things.", 3, {{"kind", "a"}});
    // Same family name with another label value: this call may add a sample line but no second
    // HELP or TYPE line.
    out.counter("x_total", "Things.", 4, {{"kind", "b"}});
    out.gauge("y", "Level.", 1.5);
    EXPECT_EQ(out.text(),
              "# HELP x_total Things.\n# TYPE x_total counter\n"
              "x_total{kind=\"a\"} 3\nx_total{kind=\"b\"} 4\n"
              "# HELP y Level.\n# TYPE y gauge\ny 1.5\n");
}

TEST(Exposition, EscapesLabelValuesAndHelp) {
    struct Case {
        const char* given;
        const char* label;
        const char* help;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"a\"b", "a\\\"b", "a\"b"},
        {"back\\slash", "back\\\\slash", "back\\\\slash"},
        {"two\nlines", "two\\nlines", "two\\nlines"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeLabelValue(c.given), c.label) << c.given;
        EXPECT_EQ(escapeHelp(c.given), c.help) << c.given;
    }
    Exposition out;
    out.gauge("g", "line\none", 2, {{"name", "Bob \"the\" guest"}});
    EXPECT_NE(out.text().find("# HELP g line\\none\n"), std::string::npos);
    EXPECT_NE(out.text().find("g{name=\"Bob \\\"the\\\" guest\"} 2\n"), std::string::npos);
}

TEST(Exposition, ValuesAsPrometheusReadsThem) {
    EXPECT_EQ(formatValue(0), "0");
    // Too large for 32 bits and longer than a stream's default six digits, which would print it as
    // 1.23457e+10.
    EXPECT_EQ(formatValue(12345678901.0), "12345678901");
    EXPECT_EQ(formatValue(0.25), "0.25");
    EXPECT_EQ(formatValue(std::numeric_limits<double>::infinity()), "+Inf");
    EXPECT_EQ(formatValue(-std::numeric_limits<double>::infinity()), "-Inf");
    EXPECT_EQ(formatValue(std::nan("")), "NaN");
}

TEST(Exposition, HistogramBucketsAreCumulativeWithInfSumAndCount) {
    Histogram h({0.1, 1});
    // 0.1 equals the first bound and belongs in that bucket, so le="0.1" counts 2. Adding 0.5
    // gives 3 for le="1", and 3.0 lies above both bounds and shows up in +Inf alone, giving 4. The
    // sum is 0.05 + 0.1 + 0.5 + 3 = 3.65.
    for (double v : {0.05, 0.1, 0.5, 3.0}) h.observe(v);
    Exposition out;
    out.histogram("h_seconds", "Time.", h, {{"op", "x"}});
    EXPECT_EQ(out.text(),
              "# HELP h_seconds Time.\n# TYPE h_seconds histogram\n"
              "h_seconds_bucket{op=\"x\",le=\"0.1\"} 2\n"
              "h_seconds_bucket{op=\"x\",le=\"1\"} 3\n"
              "h_seconds_bucket{op=\"x\",le=\"+Inf\"} 4\n"
              "h_seconds_sum{op=\"x\"} 3.65\n"
              "h_seconds_count{op=\"x\"} 4\n");
}

}  // namespace
}  // namespace parleybot::metrics
