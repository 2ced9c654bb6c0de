/*
 * Formats the system clock's current time as text, with the date in UTC or without it in local
 * time; a single clock reading per call keeps the seconds and the milliseconds from different
 * instants out of one stamp.
 */
#include "clock_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace parley::clock_text {

namespace {

// Now, as whole seconds for the calendar functions and the milliseconds past them.
struct Now {
    std::time_t seconds;
    int millis;
};

Now now() {
    using namespace std::chrono;
    const auto t = system_clock::now();
    return {system_clock::to_time_t(t),
            static_cast<int>(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000)};
}

}  // namespace

std::string utcTimestamp() {
    const Now n = now();
    std::tm utc{};
    ::gmtime_r(&n.seconds, &utc);
    char buf[40];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, n.millis);
    return buf;
}

std::string localClock() {
    const Now n = now();
    std::tm local{};
    ::localtime_r(&n.seconds, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d.%03d]", local.tm_hour, local.tm_min,
                  local.tm_sec, n.millis);
    return buf;
}

}  // namespace parley::clock_text
