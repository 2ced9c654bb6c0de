// The readable, timestamped transcript of `run` and `demo`: one line per
// event that a person cares about, names in place of SIDs where the bot has
// seen them, and never a password or passy in the clear (shown as ***).
// Raw-data events (cmdIn, cmdSplitin, cmdSplitgotLength) are left out;
// cmdSplitProgress drives a progress bar when the output is a terminal.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "parleybot/event_values.h"

namespace parleybot::cli {

// A byte string made printable: Latin-1 letters as UTF-8, control bytes as \xNN.
std::string printable(std::string_view bytes);

// Who is who: SID texts to names, learned from arrivals and the login.
class NameBook {
public:
    void learn(const std::string& sid, const std::string& name) { names_[sid] = name; }
    void forget(const std::string& sid) { names_.erase(sid); }
    // The name for a SID text, or the SID itself.
    std::string nameOf(const std::string& sid) const;
    // usrIM carries its SIDs as four raw bytes.
    std::string nameOfRaw(std::string_view sidBytes) const;

private:
    std::map<std::string, std::string> names_;
};

// How the bot logs in, for the login line: with a password (whose passy is
// fetched), with a passy alone, or as a guest with neither to hide.
enum class LoginWith { password, passy, guest };

// The transcript line for one event, or nullopt for events it leaves out.
// `status` is the control's status text, read when Changestatus is raised.
std::optional<std::string> describe(const EventRecord& event, NameBook& names,
                                    const std::string& status,
                                    LoginWith loginWith = LoginWith::password);

// Writes the transcript of every event to `out` as it is raised, then calls
// `then` (if set) so a program can react to the event.
class TranscriptEvents : public GenericEvents {
public:
    TranscriptEvents(std::ostream& out, std::function<std::string()> status);
    void raised(const EventRecord& record) override;

    // A line of the program's own ("connecting to ..."), timestamped the
    // same way; `event` names it for a log that keeps names.
    void say(const std::string& line, std::string_view event = "note");

    std::function<void(const EventRecord&)> then;
    // When set, every line goes here instead of to `out`, with the name of
    // its event (the published name, or the program's own for its lines).
    std::function<void(std::string_view event, const std::string& line)> lines;
    NameBook names;
    LoginWith loginWith = LoginWith::password;

private:
    void progress(std::int32_t current, std::int32_t total);
    void endProgress();

    std::ostream& out_;
    std::function<std::string()> status_;
    bool terminal_;
    bool barShown_ = false;
    std::int32_t barTotal_ = 0;
};

}  // namespace parleybot::cli
