// Inbound throughput as a program sees it: the public headers only (this
// target's include path has nothing else), a Socket of the program's own
// that pushes what it "reads" to the control in 64 KiB chunks, a login the
// server's frames carry through the real handshake. The same talk stream
// as inbound_talk_stream, whose figure it is compared with (bench/README.md).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "bench_support.h"
#include "parleybot/ParleyBot.h"

namespace {

using namespace parleybot;
using Text = std::string_view;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

std::string frame(int kind, const std::string& payload) {
    const auto n = payload.size();
    return bytes({kind, 0, static_cast<int>((n >> 16) & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                  static_cast<int>(n & 0xFF)}) +
           payload;
}

std::string lp16(std::string_view text) {
    return bytes({static_cast<int>(text.size() >> 8), static_cast<int>(text.size() & 0xFF)}) +
           std::string(text);
}

// What a program writes: its own connection, handing over what it reads.
class PushingSocket : public Socket {
public:
    void Connect(const std::string&, std::uint16_t) override { state_ = 6; }
    void Close() override { state_ = kClosed; }
    void SendData(std::string_view data) override { benchmark::DoNotOptimize(data.data()); }
    int State() const override { return state_; }

    void opened() {
        state_ = kConnected;
        listener()->onSocketConnect();
    }
    void receive(std::string_view stream, std::size_t chunk) {
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            listener()->onSocketData(stream.substr(at, chunk));
    }

private:
    int state_ = kClosed;
};

class QuietHost : public Host {
public:
    void yieldToHost(std::size_t) override {}
    void showMessage(std::string_view) override {}
};

// A bot logged in through the handshake, in its room.
struct Program {
    PushingSocket socket;
    QuietHost host;
    ParleyBot bot{socket, host};

    Program() {
        bot.Connect("chat.test", 7000, "bob", "secret", "pw");
        socket.opened();
        const std::string welcome = bytes({0, 0, 0, 0, 0}) + bytes({1, 2, 3, 4}) + lp16("bob");
        socket.receive(frame(129, bytes({1, 1, 1, 1})) + frame(130, "") + frame(131, welcome) +
                           frame(132, ""),
                       64 * 1024);
        bot.rmgotoURL("http://rooms.parleychat.example/lobby.html", 1, true);
    }
};

const std::string kMessage = "hello everyone, nice room!";  // 26 bytes
const std::string kGesture = "\x06mile!";

std::string talkFrame(std::int16_t roomCount) {
    const auto count = static_cast<std::uint16_t>(roomCount);
    std::string payload = bytes({0, 15, 0, count >> 8, count & 0xFF, 9, 9, 9, 9, 0, 17, 1, 2, 3, 4,
                                 0, 0}) +
                          lp16(kMessage) + bytes({0, 0, 0, 0, 6}) + kGesture.substr(1);
    return frame(1, payload);
}

struct TalkCheck : ParleyBotEvents {
    std::int64_t talks = 0, wrong = 0;
    void actTalking(Text from, Text to, Text message, Text gesture) override {
        ++talks;
        wrong += from != "9 9 9 9" || to != "1 2 3 4" || message != kMessage || gesture != kGesture;
    }
};

void public_inbound_talk_stream(benchmark::State& state) {
    Program program;
    bench::require(program.bot.Connected(), "public_inbound_talk_stream", "the login did not end");
    const std::string talk = talkFrame(program.bot.botRoomCount());
    std::string stream;
    while (stream.size() < (4u << 20)) stream += talk;
    const auto frames = static_cast<std::int64_t>(stream.size() / talk.size());
    constexpr std::size_t kChunk = 64 * 1024;
    {
        TalkCheck check;
        program.bot.setEvents(&check);
        program.socket.receive(stream, kChunk);
        program.bot.setEvents(nullptr);
        bench::require(talk.size() == 60, "public_inbound_talk_stream", "the talk frame is not 60 bytes");
        bench::require(check.talks == frames && check.wrong == 0, "public_inbound_talk_stream",
                       "not every frame raised actTalking with its values");
    }
    for (auto _ : state) program.socket.receive(stream, kChunk);
    bench::reportRate(state, "frames/s", frames);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(public_inbound_talk_stream)->Unit(benchmark::kMillisecond);

}  // namespace
