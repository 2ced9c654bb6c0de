// parleybot::testing::Cassette: a recorded session (docs/recording.md)
// played back to a program's own bot, in the same process, with no server.
// The Cassette is the bot's Socket and its clock: it hands the bot what the
// servers sent, in step with what the bot sends, and compares each of the
// bot's frames with the recording (its sequence byte aside; the login frame
// field by field, the recorded passy placeholder matching any passy). The
// first difference stops the play and is reported decoded, both ways.
//
//     parleybot::testing::Cassette cassette("greeter.cassette");
//     Greeter greeter;                 // the program's EventSink
//     parleybot::ParleyBot bot(cassette, cassette.host(), &greeter);
//     bot.Connect(host, port, "Greeter", "", "any passy");
//     cassette.play();                 // until the recording awaits the bot
//     bot.Disconnect();
//     EXPECT_EQ(cassette.finish(), std::nullopt);
//
// Loading seeds the guest-name generator (seedGuestNames) from the file, so
// a guest bot sends the name it sent when recorded; backoffSeed() gives the
// seed the recorded run's reconnect jitter was drawn from.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "parleybot/errors.h"
#include "parleybot/host.h"
#include "parleybot/socket.h"

namespace parleybot::testing {

/// A file that is not a recording this build can read.
class BadCassette : public Error {
public:
    using Error::Error;
};

class Cassette : public Socket {
public:
    /// Reads the whole file; throws BadCassette.
    explicit Cassette(const std::string& path);
    ~Cassette() override;
    Cassette(const Cassette&) = delete;
    Cassette& operator=(const Cassette&) = delete;

    /// Hands the bot the recorded inbound steps until the recording awaits
    /// something from the bot, ends, or the bot differs. Returns false once
    /// it differs.
    bool play();
    /// The first difference, or one when recorded steps are left over; nullopt
    /// when the bot did exactly what was recorded.
    std::optional<std::string> finish() const;
    /// The first difference so far.
    const std::optional<std::string>& failure() const;

    /// The virtual clock: the recorded time of the step played last.
    std::chrono::milliseconds now() const;
    /// A host that runs nothing in a yield and keeps nothing.
    Host& host();
    /// The seed the recorded run's reconnect jitter was drawn from, for the
    /// program's own backoff (BackoffSettings::seed); none in older files.
    std::optional<std::uint64_t> backoffSeed() const;

    void Connect(const std::string& host, std::uint16_t port) override;
    void Close() override;
    void SendData(std::string_view data) override;
    int State() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parleybot::testing
