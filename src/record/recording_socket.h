// The recorder: a Socket over the Runner's AsioSocket that writes every
// frame both ways, the web exchanges and the connection's steps to a
// recording (docs/recording.md), secrets replaced on the way into the file.
//
// Inbound chat bytes reach the control one unit (a frame, or the single
// byte 128) at a time, so each line names the events its unit raised, and
// what the control sends while it handles a unit is written after that
// unit. A replay hands the control the same units, so it sees the same
// events. Web bytes go on as they arrive; one line holds what went one way
// until the other way speaks or the connection ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "parleybot/asio.h"
#include "parleybot/event.h"
#include "record/recording_file.h"
#include "record/secret_scrub.h"

namespace parleybot::detail {
struct SocketTap {
    static void attach(Socket& socket, SocketListener* listener) { socket.listener_ = listener; }
};
}  // namespace parleybot::detail

namespace parleybot::record {

/// Which connections are the chat server's (the others are web exchanges),
/// and the secrets given to the run.
struct RecordingSetup {
    std::string path;
    std::string chatHost;
    std::uint16_t chatPort = 0;
    std::vector<std::string> secrets;
};

class RecordingSocket final : public Socket, private SocketListener {
public:
    RecordingSocket(AsioSocket& inner, RecordingSetup setup);
    ~RecordingSocket() override;
    RecordingSocket(const RecordingSocket&) = delete;
    RecordingSocket& operator=(const RecordingSocket&) = delete;

    void Connect(const std::string& host, std::uint16_t port) override;
    void Close() override;
    void SendData(std::string_view data) override;
    int State() const override { return inner_.State(); }
    /// The reconnect jitter's seed the file keeps.
    std::uint64_t backoffSeed() const { return backoffSeed_; }

    /// Every event the control raises: names the unit being handled; a passy
    /// a web flow gave is a secret from then on.
    void noteEvent(const Event& event);

private:
    void onSocketConnect() override;
    void onSocketData(std::string_view bytes) override;
    void onSocketClosed() override;

    nlohmann::json line(std::string_view dir, std::string_view kind) const;
    // Runs now, or after the unit being handled when one is.
    void whenHandled(std::function<void()> record);
    void emit(const nlohmann::json& line);
    void appendWeb(std::string_view dir, std::string_view bytes);
    void writePendingWeb();
    void deliverChat(std::string_view bytes);
    void deliver(std::string_view unit, nlohmann::json line);

    AsioSocket& inner_;
    RecordingSetup setup_;
    std::uint64_t backoffSeed_;
    RecordingFile file_;
    SecretScrubber scrubber_;
    bool web_ = false;
    std::uint64_t connection_ = 0;  // counts Connect and Close, so delivery stops at one
    std::string chatTail_;          // an incomplete chat unit
    struct PendingWeb {
        nlohmann::json line;
        std::string bytes;
    };
    std::optional<PendingWeb> pendingWeb_;
    bool delivering_ = false;
    std::vector<std::string> names_;       // of the unit being handled
    std::vector<std::function<void()>> held_;  // what to record after it
};

}  // namespace parleybot::record
