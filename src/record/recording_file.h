// A recording on disk: the version line, then one JSON object a line, each
// written whole and flushed, so a killed program leaves every line it wrote.
// docs/recording.md describes the lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace parleybot::record {

inline constexpr int kRecordingVersion = 1;
inline constexpr std::string_view kRecordingFormat = "parleybot-recording";

class RecordingFile {
public:
    /// Throws parleybot::Error when the file cannot be written. The version
    /// line keeps the seeds the guest-name generator and the reconnect
    /// jitter were started from, so a replay draws the same names and waits.
    RecordingFile(const std::string& path, std::uint32_t guestSeed, std::uint64_t backoffSeed);
    /// Milliseconds since the file was begun.
    std::int64_t offsetMs() const;
    /// After a failed write the rest is dropped; good() says so.
    void write(const nlohmann::json& line);
    bool good() const { return static_cast<bool>(out_); }

private:
    std::ofstream out_;
    std::string path_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace parleybot::record
