#include "transcript.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "codec/notation.h"
#include "codec/sid.h"
#include "parleybot/errors.h"

namespace parleybot::cli {

namespace {

constexpr const char* kSecret = "***";
// Frames smaller than this arrive too fast for a progress bar to help.
constexpr std::int32_t kProgressFrom = 16 * 1024;

std::string timestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d.%03d]", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(ms));
    return buf;
}

// "2 1 44 0 200" (a count, then that many 16-bit values) as "(300, 200)".
std::string position(const std::string& xy) {
    std::string block;
    try {
        if (!xy.empty()) block = codec::Vpdata(xy);
    } catch (const Error&) {
        return printable(xy);
    }
    const std::size_t count = block.empty() ? 0 : static_cast<unsigned char>(block[0]);
    if (block.empty() || block.size() != 1 + 2 * count) return printable(xy);
    std::string out = "(";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += std::to_string(codec::base10(block.substr(1 + 2 * i, 2)));
    }
    return out + ")";
}

struct View {
    const EventRecord& e;
    std::string s(std::size_t i) const { return std::get<std::string>(e.args.at(i)); }
    std::string p(std::size_t i) const { return printable(s(i)); }
    std::int32_t n(std::size_t i) const { return std::get<std::int32_t>(e.args.at(i)); }
    bool b(std::size_t i) const { return std::get<bool>(e.args.at(i)); }
    template <class R>
    const R& r(std::size_t i) const { return std::get<R>(e.args.at(i)); }
};

std::string gesture(const std::string& g) { return g.empty() ? "" : " [" + printable(g) + "]"; }

// An IM's message block, kind byte first: 1 [lp16 gesture] is a gesture.
std::string imBlock(const std::string& block) {
    if (block.empty()) return "";
    if (block[0] == 1 && block.size() >= 3)
        return gesture(block.substr(3, static_cast<std::size_t>(codec::base10(block.substr(1, 2)))));
    return " [message block of kind " + std::to_string(static_cast<unsigned char>(block[0])) + "]";
}

// A room by its name, with its address when that says more.
std::string roomText(const std::string& name, const std::string& url) {
    if (name.empty() || name == url) return printable(url);
    if (url.empty()) return printable(name);
    return printable(name) + " (" + printable(url) + ")";
}

}  // namespace

std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0xA0) {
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

std::string NameBook::nameOf(const std::string& sid) const {
    const auto it = names_.find(sid);
    return it == names_.end() ? "[" + sid + "]" : printable(it->second);
}

std::string NameBook::nameOfRaw(std::string_view b) const {
    if (b.size() != 4) return "[" + printable(b) + "]";
    return nameOf(codec::sidTextOfBytes(b));
}

std::optional<std::string> describe(const EventRecord& event, NameBook& names,
                                    const std::string& status) {
    const View v{event};
    using Id = DispatchId;
    switch (event.id) {
    case Id::Connected:
        names.learn(v.s(3), v.s(0));
        return "logged in as " + v.p(0) + " (password " + kSecret + ", passy " + kSecret +
               "), SID " + v.s(3);
    case Id::AccountPassword:
        if (v.s(1).empty()) return "no passy for " + v.p(0);
        return "passy for " + v.p(0) + ": " + kSecret;
    case Id::accountSignedUp:
        return "signed up " + v.p(0) + " (password " + std::string(kSecret) + ")";
    case Id::Changestatus:
        return "status: " + printable(status);
    case Id::palUserOnline:
        names.learn(v.s(1), v.s(0));
        return "buddy " + v.p(0) + " is online";
    case Id::palUserOffline:
        return "buddy " + v.p(0) + " went offline";
    case Id::serverAdvert:
        return "advert: " + v.p(1) + (v.s(0).empty() ? "" : " <" + v.p(0) + ">");
    case Id::roomChange: {
        std::string line = "in room " + roomText(v.s(3), v.s(4));
        if (v.b(5)) line += ", private" + (v.s(6).empty() ? "" : " \"" + v.p(6) + "\"");
        return line;
    }
    case Id::roomExiting: {
        std::string line = names.nameOf(v.s(0)) + " left" + (v.s(1).empty() ? "" : " for " + v.p(1));
        names.forget(v.s(0));
        return line;
    }
    case Id::grpHookStart:
        return "hook \"" + v.p(1) + "\" started on " + names.nameOf(v.s(0));
    case Id::grpHookEnd:
        return "hook on " + names.nameOf(v.s(0)) + " ended";
    case Id::grpStarted: {
        const auto& g = v.r<Group>(2);
        names.learn(v.s(1), g.groupName);
        return names.nameOf(v.s(0)) + " started group \"" + printable(g.groupName) + "\" (size " +
               std::to_string(g.groupSize) + ")";
    }
    case Id::actMovement:
        return names.nameOf(v.s(0)) + " moved to " + position(v.s(2));
    case Id::actTalking:
        return names.nameOf(v.s(0)) + ": " + v.p(2) + gesture(v.s(3));
    case Id::idMoreinforequest:
        return v.p(1) + " asks for more information";
    case Id::idsIDInfoReturn:
        return "SID information: " + v.p(0);
    case Id::idFounduser: {
        const auto& u = v.r<LocatedUser>(2);
        if (v.n(1) == 0 || u.name.empty()) return std::string("search: nobody found");
        const bool nowhere = u.roomName.empty() && u.roomURL.empty();
        return "search " + std::to_string(v.n(0)) + "/" + std::to_string(v.n(1)) + ": " +
               printable(u.name) + (nowhere ? "" : " in " + roomText(u.roomName, u.roomURL));
    }
    case Id::idChange:
        return names.nameOf(v.s(0)) + " is now \"" + v.p(1) + "\" from \"" + v.p(2) + "\"";
    case Id::idAVloaded:
        return "avatar " + std::to_string(v.n(1)) + " of " + names.nameOf(v.s(0)) + ": " +
               std::to_string(v.s(2).size()) + " bytes";
    case Id::idParamChange:
        return names.nameOf(v.s(0)) + " changed parameters";
    case Id::infoAVLoaded:
        return "information picture of " + names.nameOf(v.s(1)) + ": " +
               std::to_string(v.s(0).size()) + " bytes";
    case Id::usrIM:
        return "IM from " + (v.s(3).empty() ? names.nameOfRaw(v.s(0)) : v.p(3)) + ": " + v.p(5) +
               imBlock(v.s(6));
    case Id::usrEnterance: {
        const auto& who = v.r<Entity>(0);
        const std::string sid = codec::sidText(who.sID);
        names.learn(sid, who.name);
        const bool group = !who.type.empty() && who.type[0] == 2;
        return (group ? "group \"" + printable(who.name) + "\" is here" : printable(who.name) + " is here");
    }
    case Id::cmdIn:
    case Id::cmdSplitin:
    case Id::cmdSplitgotLength:
    case Id::cmdSplitProgress:
        return std::nullopt;
    }
    return std::nullopt;
}

TranscriptEvents::TranscriptEvents(std::ostream& out, std::function<std::string()> status)
    : out_(out), status_(std::move(status)), terminal_(&out == &std::cout && isatty(STDOUT_FILENO)) {}

void TranscriptEvents::raised(const EventRecord& record) {
    if (record.id == DispatchId::cmdSplitProgress) {
        progress(std::get<std::int32_t>(record.args.at(0)), std::get<std::int32_t>(record.args.at(1)));
    } else if (record.id == DispatchId::cmdIn && barShown_) {
        progress(barTotal_, barTotal_);  // the frame is complete
    } else if (auto line = describe(record, names, status_ ? status_() : std::string())) {
        say(*line);
    }
    if (then) then(record);
}

void TranscriptEvents::say(const std::string& line) {
    endProgress();
    out_ << timestamp() << ' ' << line << '\n' << std::flush;
}

void TranscriptEvents::progress(std::int32_t current, std::int32_t total) {
    if (!terminal_ || total < kProgressFrom) return;
    current = std::min(current, total);  // the count includes the 5 header bytes
    barTotal_ = total;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(static_cast<std::int64_t>(current) * kWidth / total);
    out_ << "\r  receiving [" << std::string(filled, '#') << std::string(kWidth - filled, '.')
         << "] " << static_cast<std::int64_t>(current) * 100 / total << "% of " << total
         << " bytes" << std::flush;
    barShown_ = true;
    if (current >= total) endProgress();
}

void TranscriptEvents::endProgress() {
    if (!barShown_) return;
    out_ << '\n';
    barShown_ = false;
}

}  // namespace parleybot::cli
