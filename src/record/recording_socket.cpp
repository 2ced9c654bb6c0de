/*
 * Stands between the control and the AsioSocket: calls go down to inner_, its events go up to
 * listener(), and both leave lines in the file. Chat bytes are cut into units and delivered one by
 * one, while noteEvent() collects the names each unit raises. Records of calls made during a
 * delivery wait in held_ until the unit's own line is written. Web bytes gather in pendingWeb_,
 * which emit() writes out before any other line, so the file keeps the order of things.
 */
#include "record/recording_socket.h"

#include <random>
#include <utility>

#include "parleybot/guest_names.h"

#include "record/byte_text.h"
#include "record/wire_names.h"

namespace parleybot::record {

namespace {

constexpr unsigned char kSingleByteUnit = 128;
constexpr std::size_t kHeaderSize = 5;

// The length of the unit at the front of `bytes`, or 0 while it is incomplete.
std::size_t unitLength(std::string_view bytes) {
    // Also ends the loop in deliverChat() once every byte is used.
    if (bytes.empty()) return 0;
    if (static_cast<unsigned char>(bytes[0]) == kSingleByteUnit) return 1;
    if (bytes.size() < kHeaderSize) return 0;
    const auto b = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])); };
    // The length counts what follows the header, high byte first: bytes 0 1 4 mean 260, a unit of
    // 265 bytes.
    const std::size_t length = kHeaderSize + (b(2) << 16 | b(3) << 8 | b(4));
    return bytes.size() >= length ? length : 0;
}

// Events every unit raises; a line names the ones that say what it carried.
bool isStreamEvent(std::string_view name) {
    return name == "cmdIn" || name == "cmdSplitin" || name == "cmdSplitgotLength" || name == "cmdSplitProgress" ||
           name == "Changestatus";
}

}  // namespace

namespace {

// A guest login's name comes from the process's generator; started from a
// seed the file keeps, a replay draws the same name.
std::uint32_t seedGuestNamesForRecording() {
    const std::uint32_t seed = std::random_device{}();
    seedGuestNames(seed);
    return seed;
}

}  // namespace

// Members are initialized in the order they are declared, so setup_ and backoffSeed_ must stay
// declared ahead of file_, which takes both. Two 32-bit draws fill the 64-bit seed.
RecordingSocket::RecordingSocket(AsioSocket& inner, RecordingSetup setup)
    : inner_(inner),
      setup_(std::move(setup)),
      backoffSeed_((std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}()),
      file_(setup_.path, seedGuestNamesForRecording(), backoffSeed_) {
    for (const auto& secret : setup_.secrets) scrubber_.add(secret);
    // Attached last, so that if the file cannot be opened and the constructor throws, inner_ is
    // not left with a pointer to a dead object.
    detail::SocketTap::attach(inner_, this);
}

// Uses inner_, which therefore has to outlive this object.
RecordingSocket::~RecordingSocket() {
    writePendingWeb();
    detail::SocketTap::attach(inner_, nullptr);
}

// The time is taken here, so an entry built before whenHandled() holds it back keeps the moment of
// the call.
nlohmann::json RecordingSocket::line(std::string_view dir, std::string_view kind) const {
    return {{"t", file_.offsetMs()}, {"dir", dir}, {"kind", kind}};
}

void RecordingSocket::emit(const nlohmann::json& entry) {
    writePendingWeb();
    file_.write(entry);
}

void RecordingSocket::whenHandled(std::function<void()> record) {
    if (delivering_) {
        held_.push_back(std::move(record));
    } else {
        record();
    }
}

void RecordingSocket::appendWeb(std::string_view dir, std::string_view bytes) {
    // A change of direction ends the line; bytes going the same way are joined, under the time of
    // the first.
    if (pendingWeb_ && pendingWeb_->line["dir"] != dir) writePendingWeb();
    if (!pendingWeb_) {
        pendingWeb_ = PendingWeb{line(dir, "web"), {}};
        pendingWeb_->line["names"] = nlohmann::json::array();
    }
    pendingWeb_->bytes += bytes;
}

void RecordingSocket::writePendingWeb() {
    if (!pendingWeb_) return;
    auto entry = std::move(pendingWeb_->line);
    // Scrubbed only now, over all the gathered bytes, so a secret split between two chunks is
    // still found whole.
    entry["bytes"] = utf8FromBytes(scrubber_.scrub(pendingWeb_->bytes));
    pendingWeb_.reset();
    file_.write(entry);
}

void RecordingSocket::Connect(const std::string& host, std::uint16_t port) {
    // The program may set the proxy after the Runner is made.
    if (const auto& proxy = inner_.options().proxy) scrubber_.add(proxy->password);
    auto entry = line("out", "connect");
    entry["host"] = host;
    entry["port"] = port;
    // web_ changes when the record runs, not when Connect is called. A send held from before this
    // Connect is thus still recorded as belonging to the old connection.
    whenHandled([this, entry, web = !(host == setup_.chatHost && port == setup_.chatPort)] {
        emit(entry);
        web_ = web;
    });
    // Tells a deliverChat() further up the stack that its stream is over; done before the inner
    // call, along with clearing the tail.
    ++connection_;
    chatTail_.clear();
    inner_.Connect(host, port);
}

void RecordingSocket::Close() {
    whenHandled([this, entry = line("out", "close")] { emit(entry); });
    ++connection_;
    chatTail_.clear();
    inner_.Close();
}

void RecordingSocket::SendData(std::string_view data) {
    // Dropped unless connected, by the socket below too.
    if (inner_.State() == kConnected) {
        // The bytes are copied because the record may run after the caller's view has ended.
        whenHandled([this, entry = line("out", "frame"), bytes = std::string(data)]() mutable {
            if (web_) {
                appendWeb("out", bytes);
                return;
            }
            entry["bytes"] = utf8FromBytes(scrubber_.scrubFrame(bytes));
            entry["names"] = {commandName(bytes)};
            emit(entry);
        });
    }
    inner_.SendData(data);
}

void RecordingSocket::noteEvent(const Event& event) {
    // Added as soon as the event arrives, before the line of the unit that raised it is scrubbed.
    if (const auto* flow = std::get_if<WebFlowOutcome>(&event); flow && flow->passy) scrubber_.add(*flow->passy);
    const auto name = nameOf(event);
    if (delivering_ && !isStreamEvent(name)) names_.emplace_back(name);
}

void RecordingSocket::onSocketConnect() {
    // Written before the listener hears of it, so whatever the control sends in response comes
    // later in the file.
    emit(line("in", "connected"));
    if (listener()) listener()->onSocketConnect();
}

void RecordingSocket::onSocketData(std::string_view bytes) {
    if (!web_) {
        deliverChat(bytes);
        return;
    }
    // Appended before delivery, so that there is a pending line for deliver() to add the names to.
    appendWeb("in", bytes);
    deliver(bytes, nullptr);
}

void RecordingSocket::deliverChat(std::string_view bytes) {
    chatTail_ += bytes;
    const auto connection = connection_;
    std::size_t used = 0;
    while (const std::size_t length = unitLength(std::string_view(chatTail_).substr(used))) {
        // A copy, because a Connect or Close during delivery clears chatTail_.
        const std::string unit = chatTail_.substr(used, length);
        used += length;
        // Built before delivery, so the line carries the arrival time and not the time handling
        // ended.
        auto entry = line("in", "frame");
        entry["bytes"] = utf8FromBytes(scrubber_.scrubFrame(unit));
        deliver(unit, std::move(entry));
        // A Connect or Close while the unit was handled starts the stream afresh.
        if (connection_ != connection) return;
    }
    // Only whole units go; if a 1-byte unit is followed by 11 bytes of an unfinished frame, those
    // 11 wait for the next chunk.
    chatTail_.erase(0, used);
}

// Hands `unit` to the control; `entry` (null: the web line being gathered)
// is written with the events it raised, then what the control did meanwhile.
void RecordingSocket::deliver(std::string_view unit, nlohmann::json entry) {
    names_.clear();
    delivering_ = true;
    if (listener()) listener()->onSocketData(unit);
    // Reset before the held records run, so that anything they record is written at once.
    delivering_ = false;
    if (entry.is_null()) {
        if (pendingWeb_) {
            for (auto& name : names_) pendingWeb_->line["names"].push_back(std::move(name));
        }
    } else {
        entry["names"] = std::move(names_);
        emit(entry);
    }
    names_.clear();
    // These run after the unit's line, in the order the control made the calls.
    auto held = std::move(held_);
    held_.clear();
    for (auto& record : held) record();
}

void RecordingSocket::onSocketClosed() {
    whenHandled([this] { emit(line("in", "closed")); });
    chatTail_.clear();
    if (listener()) listener()->onSocketClosed();
}

}  // namespace parleybot::record
