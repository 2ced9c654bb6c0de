/*
 * Turns event records into lines of text for a person. TranscriptEvents::raised() sends
 * split-frame progress to a bar redrawn on one terminal line, and other events through describe()
 * to say(), which hands the line to a callback or prints it with the time. describe() also keeps
 * the NameBook: some events teach it a SID's name, and later ones look it up, so events must be
 * described in the order they arrive. Text from events goes through printable() before it is
 * shown.
 */
#include "transcript.h"

#include "clock_text.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "parleybot/codecs.h"
#include "parleybot/errors.h"

namespace parleybot::cli {

namespace {

// A fixed text, so not even the length of a secret shows.
constexpr const char* kSecret = "***";
// Frames smaller than this arrive too fast for a progress bar to help.
constexpr std::int32_t kProgressFrom = 16 * 1024;

// "2 1 44 0 200" (a count, then that many 16-bit values) as "(300, 200)".
std::string position(const std::string& xy) {
    // Text that does not decode, or whose length does not match its count, is shown as it came, so
    // an odd position never costs the line.
    std::string block;
    try {
        if (!xy.empty()) block = Vpdata(xy);
    } catch (const Error&) {
        return printable(xy);
    }
    // Through unsigned char, as a count above 127 could otherwise turn negative and become a huge
    // size.
    const std::size_t count = block.empty() ? 0 : static_cast<unsigned char>(block[0]);
    if (block.empty() || block.size() != 1 + 2 * count) return printable(xy);
    std::string out = "(";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        // For "2 1 44 0 200" the block has 5 bytes, 1 + 2 * 2. Bytes 1 and 2 give 1 * 256 + 44 =
        // 300, bytes 3 and 4 give 200.
        out += std::to_string(base10(block.substr(1 + 2 * i, 2)));
    }
    return out + ")";
}


// Brings its own leading blank and is empty without a gesture, so callers can append it
// unconditionally.
std::string gesture(const std::string& g) { return g.empty() ? "" : " [" + printable(g) + "]"; }

// An IM's message block, kind byte first: 1 [lp16 gesture] is a gesture.
std::string imBlock(const std::string& block) {
    if (block.empty()) return "";
    // The bytes 1, 0, 3, a, b, c give " [abc]": the length 3 stands in bytes 1 and 2, the text
    // from byte 3. A length beyond the block yields what is there, since substr() stops at the
    // end. A block of kind 1 too short for a length falls through to the general text.
    if (block[0] == 1 && block.size() >= 3)
        return gesture(block.substr(3, static_cast<std::size_t>(base10(block.substr(1, 2)))));
    return " [message block of kind " + std::to_string(static_cast<unsigned char>(block[0])) + "]";
}

// A room by its name, with its address when that says more.
std::string roomText(const std::string& name, const std::string& url) {
    // Also covers a room with neither name nor address, which gives an empty text.
    if (name.empty() || name == url) return printable(url);
    if (url.empty()) return printable(name);
    return printable(name) + " (" + printable(url) + ")";
}

}  // namespace

// Takes each byte as one Latin-1 character and writes UTF-8. Control bytes and 0x7F to 0x9F become
// \xNN, so a newline or an escape sequence inside a name cannot break the line or steer the
// terminal. A backslash passes unchanged, so the result cannot be turned back into the bytes for
// certain.
std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0xA0) {
            // Two UTF-8 bytes for one character: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 =
            // 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

namespace {
// "[inner]", appended in place: `"[" + std::string&&` inlines into a copy
// that GCC 12's -Wrestrict takes for an overlapping one in release builds.
std::string bracketed(std::string_view inner) {
    std::string out;
    out.reserve(inner.size() + 2);
    out += '[';
    out += inner;
    out += ']';
    return out;
}
}  // namespace

// Names are stored as they came and made printable only here; a SID without a known name shows as
// itself in brackets.
std::string NameBook::nameOf(const std::string& sid) const {
    const auto it = names_.find(sid);
    return it == names_.end() ? bracketed(sid) : printable(it->second);
}

// For SIDs that arrive as four raw bytes; they are converted to the text form that keys the book.
// Another length cannot be a SID and is shown as bytes.
std::string NameBook::nameOfRaw(std::string_view b) const {
    if (b.size() != 4) return bracketed(printable(b));
    return nameOf(sidTextOfBytes(b));
}

// Returns the line for one event, or nothing when there is none to show. Calling it is not free of
// effects: it learns and forgets names in `names`, so describing an event twice or skipping one
// changes later lines.
std::optional<std::string> describe(const EventRecord& event, NameBook& names,
                                    const std::string& status, LoginWith loginWith) {
    using Id = DispatchId;
    const auto p = [](std::string_view bytes) { return printable(bytes); };
    switch (event.id) {
    case Id::Connected: {
        const EventArgs<Id::Connected> a{event};
        names.learn(a.sID, a.userName);
        const std::string secret(kSecret);
        const std::string how = loginWith == LoginWith::guest    ? "a guest"
                                : loginWith == LoginWith::passy ? "passy " + secret
                                                                : "password " + secret + ", passy " + secret;
        return "logged in as " + p(a.userName) + " (" + how + "), SID " + a.sID;
    }
    case Id::AccountPassword: {
        const EventArgs<Id::AccountPassword> a{event};
        if (a.EncrytpedPassword.empty()) return "no passy for " + p(a.userName);
        return "passy for " + p(a.userName) + ": " + kSecret;
    }
    case Id::accountSignedUp: {
        const EventArgs<Id::accountSignedUp> a{event};
        return "signed up " + p(a.userName) + " (password " + std::string(kSecret) + ")";
    }
    case Id::Changestatus:
        // The text comes from the caller's `status`; the event's own arguments are not read.
        return "status: " + printable(status);
    case Id::palUserOnline: {
        const EventArgs<Id::palUserOnline> a{event};
        names.learn(a.usrSID, a.usrName);
        return "buddy " + p(a.usrName) + " is online";
    }
    case Id::palUserOffline: {
        const EventArgs<Id::palUserOffline> a{event};
        return "buddy " + p(a.usrName) + " went offline";
    }
    case Id::serverAdvert: {
        const EventArgs<Id::serverAdvert> a{event};
        return "advert: " + p(a.adText) + (a.adURL.empty() ? "" : " <" + p(a.adURL) + ">");
    }
    case Id::roomChange: {
        const EventArgs<Id::roomChange> a{event};
        std::string line = "in room " + roomText(a.roomName, a.roomURL);
        if (a.isitpr) line += ", private" + (a.prName.empty() ? "" : " \"" + p(a.prName) + "\"");
        return line;
    }
    case Id::roomExiting: {
        const EventArgs<Id::roomExiting> a{event};
        // The line is built before the name is forgotten; the other way round it would show only
        // the bracketed SID.
        std::string line = names.nameOf(a.idSid) + " left" + (a.URL.empty() ? "" : " for " + p(a.URL));
        names.forget(a.idSid);
        return line;
    }
    case Id::grpHookStart: {
        const EventArgs<Id::grpHookStart> a{event};
        return "hook \"" + p(a.HookName) + "\" started on " + names.nameOf(a.Target);
    }
    case Id::grpHookEnd: {
        const EventArgs<Id::grpHookEnd> a{event};
        return "hook on " + names.nameOf(a.Target) + " ended";
    }
    case Id::grpStarted: {
        const EventArgs<Id::grpStarted> a{event};
        const Group& g = a.groupStarted;
        // The group's name is filed under its SID like a person's, so later lines about that SID
        // show the group.
        names.learn(a.sidTo, g.groupName);
        return names.nameOf(a.sidFrom) + " started group \"" + printable(g.groupName) +
               "\" (size " + std::to_string(g.groupSize) + ")";
    }
    case Id::actMovement: {
        const EventArgs<Id::actMovement> a{event};
        return names.nameOf(a.sidFrom) + " moved to " + position(a.XY);
    }
    case Id::actTalking: {
        const EventArgs<Id::actTalking> a{event};
        return names.nameOf(a.sidFrom) + ": " + p(a.Messagetxt) + gesture(a.Gesturetxt);
    }
    case Id::idMoreinforequest: {
        const EventArgs<Id::idMoreinforequest> a{event};
        return p(a.nameFrom) + " asks for more information";
    }
    case Id::idsIDInfoReturn: {
        const EventArgs<Id::idsIDInfoReturn> a{event};
        return "SID information: " + p(a.foundString);
    }
    case Id::idFounduser: {
        const EventArgs<Id::idFounduser> a{event};
        const LocatedUser& u = a.User;
        if (a.usrTotal == 0 || u.name.empty()) return std::string("search: nobody found");
        const bool nowhere = u.roomName.empty() && u.roomURL.empty();
        return "search " + std::to_string(a.usrOrder) + "/" + std::to_string(a.usrTotal) + ": " +
               printable(u.name) + (nowhere ? "" : " in " + roomText(u.roomName, u.roomURL));
    }
    case Id::idChange: {
        const EventArgs<Id::idChange> a{event};
        return names.nameOf(a.sidFrom) + " is now \"" + p(a.tmNick) + "\" from \"" + p(a.tmLoc) +
               "\"";
    }
    case Id::idAVloaded: {
        const EventArgs<Id::idAVloaded> a{event};
        return "avatar " + std::to_string(a.AVnumber) + " of " + names.nameOf(a.sidFrom) + ": " +
               std::to_string(a.AVimage.size()) + " bytes";
    }
    case Id::idParamChange: {
        const EventArgs<Id::idParamChange> a{event};
        return names.nameOf(a.sidFrom) + " changed parameters";
    }
    case Id::infoAVLoaded: {
        const EventArgs<Id::infoAVLoaded> a{event};
        return "information picture of " + names.nameOf(a.sidFrom) + ": " +
               std::to_string(a.Avpicture.size()) + " bytes";
    }
    case Id::usrIM: {
        const EventArgs<Id::usrIM> a{event};
        // Without a sender name the raw SID is looked up instead.
        return "IM from " + (a.nameFrom.empty() ? names.nameOfRaw(a.sidFrom) : p(a.nameFrom)) +
               ": " + p(a.Msg) + imBlock(a.Gest);
    }
    case Id::usrEnterance: {
        const EventArgs<Id::usrEnterance> a{event};
        const Entity& who = a.User;
        // The book is keyed by SID text, so the entity's SID is converted first.
        const std::string sid = sidText(who.sID);
        names.learn(sid, who.name);
        const bool group = !who.type.empty() && who.type[0] == 2;
        return (group ? "group \"" + printable(who.name) + "\" is here" : printable(who.name) + " is here");
    }
    default:
        // The raw units and split events, and any event the transcript has
        // no line for: nothing to show a person.
        return std::nullopt;
    }
    return std::nullopt;
}

// The bar needs carriage returns, so it is allowed only when `out` is std::cout itself and
// standard output is a terminal.
TranscriptEvents::TranscriptEvents(std::ostream& out, std::function<std::string()> status)
    : out_(out), status_(std::move(status)), terminal_(&out == &std::cout && isatty(STDOUT_FILENO)) {}

// Each record takes one of three ways: progress, the completion of a shown bar, or a described
// line. status_ may be unset, which gives an empty status.
void TranscriptEvents::raised(const EventRecord& record) {
    if (record.id == DispatchId::cmdSplitProgress) {
        const EventArgs<DispatchId::cmdSplitProgress> a{record};
        progress(a.current, a.total);
    } else if (record.id == DispatchId::cmdIn && barShown_) {
        // Draws the bar full from the remembered total, which also ends it.
        progress(barTotal_, barTotal_);  // the frame is complete
    } else if (auto line = describe(record, names, status_ ? status_() : std::string(), loginWith)) {
        say(*line, eventName(record.id));
    }
    // Runs for every record, including those without a line, and after the line is out.
    if (then) then(record);
}

void TranscriptEvents::say(const std::string& line, std::string_view event) {
    // With a `lines` callback the text goes there without the time, and nothing is written to
    // out_.
    if (lines) return lines(event, line);
    endProgress();
    out_ << parley::clock_text::localClock() << ' ' << line << '\n' << std::flush;
}

void TranscriptEvents::progress(std::int32_t current, std::int32_t total) {
    // The lower limit on total also keeps the divisions below away from zero.
    if (lines || !terminal_ || total < kProgressFrom) return;
    current = std::min(current, total);  // the count includes the 5 header bytes
    barTotal_ = total;
    constexpr int kWidth = 30;
    // With 5000 of 20000 bytes, 5000 * 30 / 20000 gives 7 marks and 23 dots, at 25%. The products
    // are 64-bit because current * 100 passes the 32-bit range above some 21 million bytes.
    const int filled = static_cast<int>(static_cast<std::int64_t>(current) * kWidth / total);
    out_ << "\r  receiving [" << std::string(filled, '#') << std::string(kWidth - filled, '.')
         << "] " << static_cast<std::int64_t>(current) * 100 / total << "% of " << total
         << " bytes" << std::flush;
    barShown_ = true;
    // A full bar is closed at once, so a cmdIn that follows finds barShown_ false and does not
    // draw it again.
    if (current >= total) endProgress();
}

void TranscriptEvents::endProgress() {
    // Lets say() call this before every line: only an open bar needs the newline that keeps the
    // next text off its row.
    if (!barShown_) return;
    out_ << '\n';
    barShown_ = false;
}

}  // namespace parleybot::cli
