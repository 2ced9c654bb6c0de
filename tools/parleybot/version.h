// The version the programs report; the build passes the project's version.
#pragma once

#ifndef PARLEYBOT_VERSION
#define PARLEYBOT_VERSION "1.0.0"
#endif

namespace parleybot::cli {
inline constexpr const char* kVersion = PARLEYBOT_VERSION;
}
