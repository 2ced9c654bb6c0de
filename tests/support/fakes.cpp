/*
 * Test doubles that record what the code under test does and let a test play the other side.
 * FakeSocket only notes outgoing calls. completeConnect, arrive and dropByPeer act as the network
 * and call the listener on the caller's own stack, with the state already changed where it changes
 * at all. RecordingEvents files the two outcome notices apart from the other events and stamps
 * each with how many events came before it. The byte builders at the end all rest on bytesOf.
 */
#include "fakes.h"

#include <stdexcept>

namespace parleybot::testing {

void FakeSocket::Connect(const std::string& host, std::uint16_t port) {
    connects.push_back({host, port});
    remoteHost_ = host;
    state_ = 6;  // connecting
}

// Raises no event: a test that wants the listener to hear of a close uses dropByPeer instead.
void FakeSocket::Close() {
    ++closes;
    state_ = kClosed;
}

void FakeSocket::SendData(std::string_view data) { sent.emplace_back(data); }

void FakeSocket::completeConnect() {
    // Set before the listener is called, so that a handler asking for State() already sees the
    // socket connected.
    state_ = kConnected;
    if (listener()) listener()->onSocketConnect();
}

void FakeSocket::arrive(std::string_view bytes) {
    if (listener()) listener()->onSocketData(bytes);
}

void FakeSocket::dropByPeer() {
    state_ = kClosed;
    if (listener()) listener()->onSocketClosed();
}

void FakeSocket::forceConnected(std::string host, std::uint16_t port) {
    // Counted like a real Connect, so tests that check the size of connects must allow for this
    // entry.
    connects.push_back({host, port});
    remoteHost_ = std::move(host);
    state_ = kConnected;
}

void FakeHost::yieldToHost(std::size_t times) {
    yields += times;
    ++yieldCalls;
    if (!duringYield) return;
    // Not re-entered: a yield inside the callback does not run it again.
    auto callback = std::move(duringYield);
    // A moved-from std::function may still hold something, so it is emptied explicitly; the test
    // after the callback relies on that.
    duringYield = nullptr;
    // Put back only if the callback asked to stay and did not install a successor while it ran; a
    // successor wins.
    if (callback() && !duringYield) duringYield = std::move(callback);
}

void RecordingEvents::onEvent(const Event& event) {
    if (const auto* o = std::get_if<LoginOutcome>(&event)) {
        logins.push_back({o->loggedIn, std::string(o->sid), std::string(o->userName), events.size()});
    } else if (const auto* f = std::get_if<WebFlowOutcome>(&event)) {
        std::optional<std::string> passy;
        if (f->passy) passy = std::string(*f->passy);
        webFlows.push_back({f->flow, f->received, passy, f->wrongPassword, f->httpStatus,
                            std::string(f->reason), std::string(f->text), events.size()});
    } else {
        events.push_back(*recordOf(event));
    }
    // Comes after the recording, so an overridden named method finds the current event already in
    // the lists.
    ParleyBotEvents::onEvent(event);
}

std::size_t RecordingEvents::count(DispatchId id) const {
    std::size_t n = 0;
    for (const auto& e : events) n += e.id == id;
    return n;
}

// The pointers lead into the events vector: recording another event or calling clear() can
// invalidate them.
std::vector<const EventRecord*> RecordingEvents::of(DispatchId id) const {
    std::vector<const EventRecord*> out;
    for (const auto& e : events) {
        if (e.id == id) out.push_back(&e);
    }
    return out;
}

std::vector<std::string> RecordingEvents::names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.emplace_back(eventName(e.id));
    return out;
}

std::string RecordingEvents::text(DispatchId id, std::size_t i, std::size_t nth) const {
    auto list = of(id);
    if (nth >= list.size()) throw std::out_of_range("no such event");
    // A wrong index throws std::out_of_range and an argument of another type
    // std::bad_variant_access, so a mistaken test fails loudly.
    return std::get<std::string>(list[nth]->args.at(i));
}

std::int32_t RecordingEvents::number(DispatchId id, std::size_t i, std::size_t nth) const {
    auto list = of(id);
    if (nth >= list.size()) throw std::out_of_range("no such event");
    return std::get<std::int32_t>(list[nth]->args.at(i));
}

std::string bytesOf(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// The header is five bytes: first, a zero, then the payload length in 24 bits, high byte first. A
// payload of 300 bytes gives 0, 1, 44.
std::string frameOf(int first, std::string_view payload) {
    std::string out = bytesOf({first, 0, static_cast<int>((payload.size() >> 16) & 0xFF),
                               static_cast<int>((payload.size() >> 8) & 0xFF),
                               static_cast<int>(payload.size() & 0xFF)});
    out.append(payload);
    return out;
}

std::string sid(int a, int b, int c, int d) { return bytesOf({a, b, c, d}); }
std::string u16(int v) { return bytesOf({(v >> 8) & 0xFF, v & 0xFF}); }
std::string u24(int v) { return bytesOf({(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF}); }
// The length field has 16 bits, so text must stay below 65536 bytes. "abc" becomes 0, 3, then the
// three letters.
std::string lp16(std::string_view text) {
    return u16(static_cast<int>(text.size())) + std::string(text);
}

}  // namespace parleybot::testing
