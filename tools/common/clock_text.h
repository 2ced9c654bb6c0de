// The wall clock as the programs' log lines print it: the JSON logs of
// parley-server and parleybot in UTC, the transcript in local time.
#pragma once

#include <string>

namespace parley::clock_text {

// "2026-12-26T05:41:51.123Z"
std::string utcTimestamp();
// "[05:41:51.123]", local time
std::string localClock();

}  // namespace parley::clock_text
