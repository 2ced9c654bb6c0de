/*
 * Replays a recorded session to the bot in place of a live connection. load turns the recording
 * into a list of steps, and Impl::next marks the first one not yet used. play hands the bot
 * incoming steps until the recording wants the bot to act; Connect, Close and SendData then go
 * through expect, which compares the action with that step and moves on. The first mismatch stays
 * in failure, after which play delivers nothing and expect compares nothing. finish tells whether
 * the whole recording was used up.
 */
#include "parleybot/testing/cassette.h"

#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "parleybot/guest_names.h"
#include "record/byte_text.h"
#include "record/recording_file.h"
#include "replay/frame_compare.h"

namespace parleybot::testing {

namespace {

struct Step {
    std::chrono::milliseconds t{};
    bool out = false;
    std::string kind;   // connect, connected, frame, web, close, closed
    std::string bytes;  // frame, web
};

class QuietHost final : public Host {
public:
    void yieldToHost(std::size_t) override {}
    void showMessage(std::string_view) override {}
};

// A line without t, dir or kind ends in BadCassette with its line number, while bytes is optional.
// Any dir other than "out" counts as incoming.
Step stepOf(const nlohmann::json& line, std::size_t number) {
    const auto where = "line " + std::to_string(number) + ": ";
    try {
        Step step{std::chrono::milliseconds(line.at("t").get<std::int64_t>()), line.at("dir") == "out",
                  line.at("kind").get<std::string>(), {}};
        if (line.contains("bytes")) {
            auto bytes = record::bytesFromUtf8(line["bytes"].get<std::string>());
            if (!bytes) throw BadCassette(where + "bytes that are not one character per byte");
            step.bytes = std::move(*bytes);
        }
        return step;
    } catch (const nlohmann::json::exception& e) {
        throw BadCassette(where + e.what());
    }
}

std::vector<Step> load(const std::string& path, std::uint32_t& guestSeed,
                       std::optional<std::uint64_t>& backoffSeed) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BadCassette("cassette: cannot read " + path);
    std::string text;
    std::vector<Step> steps;
    for (std::size_t number = 1; std::getline(in, text); ++number) {
        nlohmann::json line;
        try {
            line = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception& e) {
            throw BadCassette("cassette " + path + ", line " + std::to_string(number) + ": " + e.what());
        }
        if (number > 1) {
            steps.push_back(stepOf(line, number));
            continue;
        }
        if (line.value("format", "") != record::kRecordingFormat ||
            line.value("version", 0) < 1 || line.value("version", 0) > record::kRecordingVersion) {
            throw BadCassette("cassette " + path + ": not a recording of version 1 to " +
                              std::to_string(record::kRecordingVersion));
        }
        // A missing guest_seed gives 0; a missing backoff_seed leaves the optional empty.
        guestSeed = line.value("guest_seed", 0u);
        if (line.contains("backoff_seed")) backoffSeed = line["backoff_seed"].get<std::uint64_t>();
    }
    return steps;
}

std::string describe(const Step& step) {
    if (step.kind == "frame") return std::string(step.out ? "sends " : "receives ") + replay::describeFrame(step.bytes);
    return step.kind + (step.bytes.empty() ? "" : " \"" + step.bytes.substr(0, 80) + "\"");
}

}  // namespace

struct Cassette::Impl {
    std::vector<Step> steps;
    std::size_t next = 0;
    int state = kClosed;
    std::optional<std::string> failure;
    QuietHost host;
    bool inWebRequest = false;  // the last step matched was a web request
    std::optional<std::uint64_t> backoffSeed;

    // The bot did `kind` (with `bytes`): it must be the recording's next step.
    void expect(std::string_view kind, std::string_view bytes) {
        // Keeps the first difference: without this a later action would overwrite it.
        if (failure) return;
        // A request written in several pieces was recorded as one step.
        const bool nextIsWeb = next < steps.size() && steps[next].out && steps[next].kind == "web";
        // The first piece matches its step and moves next, say from 4 to 5. A second piece that
        // finds no outgoing web step at 5 is accepted uncompared; if there is one, the piece is
        // taken as a new request.
        if (kind == "web" && inWebRequest && !nextIsWeb) return;
        inWebRequest = kind == "web";
        const std::string sent = kind == "frame" ? "sends " + replay::describeFrame(bytes) : std::string(kind);
        // The bot acted although the recording is over or has something incoming next.
        if (next == steps.size() || !steps[next].out) {
            failure = "step " + std::to_string(next + 2) + ": the bot " + sent + "\n  where the recording " +
                      (next == steps.size() ? "has ended" : describe(steps[next]));
            return;
        }
        // The kind must match first. Of a request starting "GET /a HTTP/1.1", only the text before
        // the first carriage return counts; connect and close match by kind alone.
        const Step& recorded = steps[next];
        // A web request is compared by its request line: its Host header
        // and its form carry the replay's own port and secrets.
        const bool same = recorded.kind == kind &&
                          (kind == "frame"  ? replay::sameFrame(recorded.bytes, bytes)
                           : kind == "web" ? recorded.bytes.substr(0, recorded.bytes.find('\r')) ==
                                                 bytes.substr(0, bytes.find('\r'))
                                           : true);
        if (!same) {
            failure = "step " + std::to_string(next + 2) + " differs:\n  recorded: the bot " + describe(recorded) +
                      "\n  replayed: the bot " + sent;
            return;
        }
        ++next;
    }
};

Cassette::Cassette(const std::string& path) : impl_(std::make_unique<Impl>()) {
    std::uint32_t guestSeed = 0;
    impl_->steps = load(path, guestSeed, impl_->backoffSeed);
    seedGuestNames(guestSeed);
}

Cassette::~Cassette() = default;

std::optional<std::uint64_t> Cassette::backoffSeed() const { return impl_->backoffSeed; }

bool Cassette::play() {
    Impl& m = *impl_;
    // Checked again after every callback, because the bot may have acted inside it and so moved
    // next or set failure. Stopping at an outgoing step is no failure: the result is still true.
    while (!m.failure && m.next < m.steps.size() && !m.steps[m.next].out) {
        // next moves before the callback, since the bot may answer from inside it: expect must
        // then see the following step, and now() must give this step's time.
        const Step& step = m.steps[m.next++];
        SocketListener* bot = listener();
        // Without a listener the step is used up and the state stays as it was.
        if (!bot) continue;
        if (step.kind == "connected") {
            // Set before the callback, because SendData drops what the bot sends in any other
            // state.
            m.state = kConnected;
            bot->onSocketConnect();
        } else if (step.kind == "closed") {
            m.state = kClosed;
            bot->onSocketClosed();
        } else {
            bot->onSocketData(step.bytes);
        }
    }
    return !m.failure;
}

std::optional<std::string> Cassette::finish() const {
    // An earlier failure wins over leftover steps. An empty result means that every step was used
    // and nothing differed.
    if (impl_->failure || impl_->next == impl_->steps.size()) return impl_->failure;
    return "step " + std::to_string(impl_->next + 2) + ": the recording goes on: the bot " +
           describe(impl_->steps[impl_->next]) + "\n  but the replay ended there";
}

const std::optional<std::string>& Cassette::failure() const { return impl_->failure; }

// Time moves only with the steps: for steps at 0, 40 and 90 ms and next at 2, it is 40 ms.
std::chrono::milliseconds Cassette::now() const {
    const auto& m = *impl_;
    return m.next == 0 ? std::chrono::milliseconds(0) : m.steps[m.next - 1].t;
}

Host& Cassette::host() { return impl_->host; }

void Cassette::Connect(const std::string&, std::uint16_t) {
    // Where to is not compared: a replay's servers have other ports.
    impl_->expect("connect", {});
    // Any value but kConnected holds SendData back until play reaches the "connected" step.
    impl_->state = kConnected - 1;
}

void Cassette::Close() {
    impl_->expect("close", {});
    impl_->state = kClosed;
}

void Cassette::SendData(std::string_view data) {
    if (impl_->state != kConnected) return;
    // A step recorded as a web exchange is a request; otherwise a chat frame.
    const bool web = impl_->inWebRequest ||
                     (impl_->next < impl_->steps.size() && impl_->steps[impl_->next].kind == "web");
    // inWebRequest covers the later pieces of a request, when next has already passed its step.
    impl_->expect(web ? "web" : "frame", data);
}

int Cassette::State() const { return impl_->state; }

}  // namespace parleybot::testing
