/*
 * Truncates the file at the path, writes the line with format, version and seeds, then appends one
 * line per write(). Callers take the times for their lines from offsetMs(), which a change of the
 * system clock does not disturb.
 */
#include "record/recording_file.h"

#include "parleybot/errors.h"

namespace parleybot::record {

RecordingFile::RecordingFile(const std::string& path, std::uint32_t guestSeed, std::uint64_t backoffSeed)
    : out_(path, std::ios::binary | std::ios::trunc), path_(path) {
    if (!out_) throw Error("record: cannot write " + path);
    write({{"format", kRecordingFormat},
           {"version", kRecordingVersion},
           {"guest_seed", guestSeed},
           {"backoff_seed", backoffSeed}});
}

std::int64_t RecordingFile::offsetMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

void RecordingFile::write(const nlohmann::json& line) {
    // A failed write (a full disk) ends the recording, not the bot's session.
    if (!out_) return;
    // dump() without an indent escapes newlines inside strings, so an object never spans two
    // lines.
    out_ << line.dump() << '\n';
    out_.flush();
}

}  // namespace parleybot::record
