// Connect, Disconnect, the default avatar and the socket's connect and close
// events.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "control/lifecycle.h"
#include "control_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

// The registration server (reg.test:8080) differs in host and port from the chat server
// (chat.test:7000) that the tests name in Connect, so a recorded connect shows which of the two
// was chosen.
Settings webSettings() {
    Settings s;
    s.registrationHost = "reg.test";
    s.webPort = 8080;
    return s;
}

struct Fixture : BotRig<> {
    Fixture() : BotRig(webSettings()) {}
    // Fixes the arguments that the tests do not vary. The empty text before av is the client
    // version, the 0 after it the user type. An empty passy with guest false takes the
    // registration server route, so tests that want the chat server pass one.
    void connect(std::string_view passy, bool guest = false, std::string_view av = {},
                 std::uint16_t port = 7000) {
        bot.Connect("chat.test", port, "bob", "secret", passy, "Bob", "Here", "bob@x", "", av,
                    0, guest);
    }
};

// The file name is fixed, so only one of these may be alive at a time: a second would overwrite
// the first, and whichever was destroyed first would remove the file for both.
struct TempFile {
    std::filesystem::path path;
    explicit TempFile(std::string_view bytes)
        : path(std::filesystem::temp_directory_path() / "parleybot_lifecycle_av.gif") {
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes it, so the bytes are on disk before Connect reads the file.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::filesystem::remove(path); }
};

// A bound Unix socket's path: a file that exists and that no one can read.
struct UnixSocketFile {
    std::filesystem::path path;
    int fd;
    UnixSocketFile()
        : path(std::filesystem::temp_directory_path() /
               ("parleybot_lifecycle_" + std::to_string(::getpid()) + ".sock")),
          fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        // bind fails when the path already exists, so a file left by a run that ended early has to
        // go first.
        std::filesystem::remove(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf stops at the size of sun_path and always ends the text with a null, which a
        // plain copy would not ensure for a long temporary directory.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // ASSERT_EQ cannot be used here: it returns from the function with a value, which a
        // constructor does not allow.
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    // Closing a bound Unix socket leaves its file in place, so the path is removed as well.
    ~UnixSocketFile() {
        ::close(fd);
        std::filesystem::remove(path);
    }
};

}  // namespace

TEST(Connect, RoutesByPassy) {
    struct Case {
        const char* what;
        std::string_view passy;
        bool guest;
        std::string host;
        std::uint16_t port;
        // The connect mode afterwards: 0 while talking to the chat server, 1 while fetching the
        // passy.
        std::int16_t mode;
        std::string status;
    } cases[] = {
        {"passy: the chat server", "pw123", false, "chat.test", 7000, 0, "Waiting for Server reply"},
        {"no passy: fetch it first", "", false, "reg.test", 8080, 1, "Retreiving Passy"},
        {"guest: always the chat server", "", true, "chat.test", 7000, 0, "Waiting for Server reply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case keeps the counts of connects and events at one Connect's
        // worth.
        Fixture f;
        f.connect(c.passy, c.guest);
        // Must be an ASSERT, because the lines below index the first connect.
        ASSERT_EQ(f.socket.connects.size(), 1u);
        EXPECT_EQ(f.socket.connects[0].host, c.host);
        EXPECT_EQ(f.socket.connects[0].port, c.port);
        EXPECT_EQ(f.web().connectMode(), c.mode);
        EXPECT_EQ(f.bot.status(), c.status);
        EXPECT_EQ(f.events.names(), std::vector<std::string>{"Changestatus"});
        EXPECT_EQ(f.socket.closes, 0) << "a closed socket is not closed again";
    }
}

TEST(Connect, StoresWhatTheLoginSends) {
    Fixture f;
    // 40000 does not fit a signed 16-bit number, where it would read back as -25536.
    f.bot.Connect("chat.test", 40000, "bob", "secret", "pw", "Bob", "Here", "bob@x",
                  "Another Client 9", "", 7, false);
    EXPECT_EQ(f.credentials().serverAddress, "chat.test");
    EXPECT_EQ(f.credentials().serverPort, 40000) << "ports above 32767 are ports";
    EXPECT_EQ(f.credentials().loginName, "bob");
    EXPECT_EQ(f.credentials().loginPassword, "secret");
    EXPECT_EQ(f.credentials().encryptedPassword, "pw");
    EXPECT_EQ(f.profile().userType, 7);
    EXPECT_EQ(f.profile().idName, "Bob");
    EXPECT_EQ(f.profile().idLocation, "Here");
    EXPECT_EQ(f.profile().idEmail, "bob@x");
    EXPECT_EQ(f.profile().clientVersion, "Parley Chat Version 3.0,branding:Par")
        << "Vers has no effect";
    // 129 is the first sequence number of a chat session. Connect itself sends no frame, so the
    // number is still unused here.
    EXPECT_EQ(f.chat().sendSeq, 129);
}

TEST(Connect, GuestSuffixIsFourDigitsFrom1000To1998) {
    Fixture f;
    const std::string prefix = "bob_guest";
    // The loop samples the suffix on one fixture, with Connect called again over the earlier
    // attempt. It checks that no draw leaves the range, not that both ends are reached.
    for (int i = 0; i < 500; ++i) {
        f.connect("", true);
        const std::string& name = f.credentials().loginName;
        ASSERT_EQ(name.size(), prefix.size() + 4) << name;
        ASSERT_EQ(name.substr(0, prefix.size()), prefix);
        const std::string digits = name.substr(prefix.size());
        // Checked before stoi, which would accept a sign or leading blanks and throw on text
        // without digits. With the size check it leaves exactly four digits, as in bob_guest1042.
        ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
        const int n = std::stoi(digits);
        EXPECT_GE(n, 1000);
        EXPECT_LE(n, 1998);
        EXPECT_EQ(f.credentials().encryptedPassword, "guest");
    }
}

// Every piece of state gets a non-default value first, so the checks can tell what Connect resets
// (the session SIDs, the room count, the sequence, the held bytes) from what it keeps (the three
// room SIDs and the buddies).
TEST(Connect, WhileOpenClosesFirstAndResetsTheChatState) {
    Fixture f;
    f.socket.forceConnected();
    f.chat().isConnected = true;
    f.holdChatBytes("partial");
    f.chat().sidMine = {1, 2, 3, 4};
    f.chat().sidGroup = {5, 6, 7, 8};
    f.chat().sidConference = {9, 9, 9, 9};
    f.chat().botRoomCount = 12;
    f.chat().sendSeq = 200;
    f.chat().RoomSidin = {1, 1, 1, 1};
    f.chat().RoomSidout = {2, 2, 2, 2};
    f.chat().RoomSidcorridor = {3, 3, 3, 3};
    f.buddies()[0] = {"alice", "4 4 4 4"};

    f.connect("pw");

    EXPECT_EQ(f.socket.closes, 1);
    EXPECT_FALSE(f.bot.Connected());
    EXPECT_TRUE((f.framer().buffered() == 0));
    // An empty string's capacity depends on the standard library, so it is taken from a fresh
    // string and not written as a number.
    EXPECT_EQ(f.framer().capacity(), std::string().capacity()) << "its memory given back";
    EXPECT_EQ(f.bot.sidMine(), "0 0 0 0");
    EXPECT_EQ(f.bot.sidGroup(), "0 0 0 0");
    EXPECT_EQ(f.bot.sidConference(), "0 0 0 0");
    EXPECT_EQ(f.bot.botRoomCount(), 0);
    EXPECT_EQ(f.chat().sendSeq, 129);
    EXPECT_EQ(f.bot.RoomSidin(), "1 1 1 1");
    EXPECT_EQ(f.bot.RoomSidout(), "2 2 2 2");
    EXPECT_EQ(f.bot.RoomSidcorridor(), "3 3 3 3");
    EXPECT_EQ(f.buddies()[0].userName, "alice");
}

TEST(Connect, PortZeroIsRefusedBeforeAnythingChanges) {
    Fixture f;
    EXPECT_THROW(f.connect("pw", false, {}, 0), InvalidArgument);
    EXPECT_TRUE(f.socket.connects.empty());
    // An accepted Connect sets the sequence to 129, so a 0 here shows that the port is checked
    // before any state is stored.
    EXPECT_EQ(f.chat().sendSeq, 0);
    EXPECT_TRUE(f.events.events.empty());
}

TEST(Connect, AvatarSources) {
    TempFile file("GIF89a-picture");
    struct Case {
        const char* what;
        std::string av;
        std::string expected;
    } cases[] = {
        {"no AV: the default avatar", "", control::defaultAvatar()},
        {"an AV file: its bytes", file.path.string(), "GIF89a-picture"},
        {"an AV that names no file: empty", "/nonexistent/parleybot/av.gif", ""},
        {"an AV that names a directory: empty",
         std::filesystem::temp_directory_path().string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.connect("pw", false, c.av);
        EXPECT_EQ(f.profile().avData, c.expected);
        // A path that cannot supply a picture is no error to the user: no message is shown, the
        // avatar is left empty and the connection goes ahead.
        EXPECT_TRUE(f.host.messages.empty());
        EXPECT_EQ(f.socket.connects.size(), 1u);
    }
}

// Only a regular file of a picture's size can be an avatar: a device or a
// pipe would hang or exhaust the read, a larger file cannot be sent.
TEST(Connect, AvatarThatCannotBeAPictureIsRefusedBeforeTheSocket) {
    // 65536 bytes is one more than a 16-bit length can express.
    const TempFile tooLarge(std::string(65536, 'p'));
    const std::filesystem::path fifo =
        std::filesystem::temp_directory_path() / ("parleybot_av_pipe_" + std::to_string(::getpid()));
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. A
    // Connect that opened the file before checking its type would hang this test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo.string(), tooLarge.path.string()}) {
        SCOPED_TRACE(path);
        Fixture f;
        // The checks in this loop are EXPECTs, so a failure still reaches the removal of the pipe
        // below.
        EXPECT_THROW(f.connect("pw", false, path), InvalidArgument);
        EXPECT_TRUE(f.socket.connects.empty()) << "the socket is not touched";
    }
    std::filesystem::remove(fifo);
}

// Unlike port zero, this failure comes late: the credentials, the profile and the new sequence
// number are already stored when Connect throws, and only the socket and the events are untouched.
TEST(Connect, UnreadableAvatarFailsAfterTheStateIsStored) {
    Fixture f;
    f.chat().sendSeq = 5;
    // A socket file exists but cannot be opened for reading, even by root.
    const UnixSocketFile unreadable;
    EXPECT_THROW(f.connect("pw", false, unreadable.path.string()), InvalidArgument);
    EXPECT_EQ(f.credentials().loginName, "bob");
    EXPECT_EQ(f.profile().idEmail, "bob@x");
    EXPECT_EQ(f.chat().sendSeq, 129);
    EXPECT_TRUE(f.socket.connects.empty()) << "the socket is not touched";
    EXPECT_TRUE(f.events.events.empty());
}

TEST(DefaultAvatar, IsA315Byte48x64Gif89aWithSixteenColours) {
    const std::string& gif = control::defaultAvatar();
    ASSERT_EQ(gif.size(), 315u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    // GIF stores its 16-bit numbers low byte first. The casts keep a byte above 127 from turning
    // negative where char is signed and spoiling the combined value.
    auto u16le = [&](std::size_t at) {
        return static_cast<unsigned char>(gif[at]) | static_cast<unsigned char>(gif[at + 1]) << 8;
    };
    EXPECT_EQ(u16le(6), 48);
    EXPECT_EQ(u16le(8), 64);
    // Byte 10 follows the 6-byte signature and the 2-byte width and height.
    const auto flags = static_cast<unsigned char>(gif[10]);
    EXPECT_TRUE(flags & 0x80) << "a global colour table";
    // The low three bits hold n for a table of 2^(n+1) colours, so n = 3 gives 2 << 3 = 16.
    EXPECT_EQ(2 << (flags & 0x07), 16) << "of 16 colours";
    // 6 bytes of signature, 7 of screen descriptor and 16 colours of 3 bytes each put the image
    // separator at offset 61.
    EXPECT_EQ(gif[6 + 7 + 48], ',') << "the image follows the palette";
    EXPECT_EQ(gif.back(), ';');
}

// Disconnect clears less than Connect does: the connect mode and the bot's own SID outlive it, so
// both can still be read after the close.
TEST(Disconnect, ClosesAndReportsInAnyState) {
    Fixture f;
    f.holdChatBytes("abc");
    f.enterStep(3);
    f.chat().isConnected = true;
    f.chat().sidMine = {1, 2, 3, 4};
    f.bot.Disconnect();
    // Connect skips the close on a closed socket, but Disconnect makes the call regardless.
    EXPECT_EQ(f.socket.closes, 1) << "closed even when already closed";
    EXPECT_FALSE(f.bot.Connected());
    EXPECT_TRUE((f.framer().buffered() == 0));
    EXPECT_EQ(f.bot.status(), "Socket Closed");
    EXPECT_EQ(f.events.names(), std::vector<std::string>{"Changestatus"});
    EXPECT_EQ(f.web().connectMode(), 3);
    EXPECT_EQ(f.bot.sidMine(), "1 2 3 4");
}

TEST(SocketConnect, ChatModeSendsNothing) {
    Fixture f;
    f.connect("pw");
    // Drops the Changestatus that Connect raised, so the checks below see only what the socket's
    // connect event does.
    f.events.clear();
    f.socket.completeConnect();
    EXPECT_TRUE(f.socket.sent.empty());
    EXPECT_TRUE(f.events.events.empty());
    EXPECT_TRUE(f.host.diagnostics.empty());
}

TEST(SocketClosed, ByMode) {
    struct Case {
        const char* what;
        std::int16_t mode;
        bool changes;
    } cases[] = {
        {"chat: the drop is seen", 0, true},
        {"passy fetch: the end of a reply", 1, false},
        {"password change: the end of a reply", 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.socket.forceConnected();
        f.holdChatBytes("partial frame");
        f.enterStep(c.mode);
        f.chat().isConnected = true;
        // A status that differs from "Socket Closed" makes an unwanted change visible in the two
        // web modes.
        f.components().statusText = "Connected to server";
        f.socket.dropByPeer();
        // In a web mode the close only ends an HTTP reply, so even the chat flag and the held chat
        // bytes stay as they were.
        EXPECT_EQ(f.bot.Connected(), !c.changes);
        EXPECT_EQ((f.framer().buffered() == 0), c.changes);
        EXPECT_EQ(f.bot.status(), c.changes ? "Socket Closed" : "Connected to server");
        EXPECT_EQ(f.events.count(DispatchId::Changestatus), c.changes ? 1u : 0u);
        EXPECT_EQ(f.web().connectMode(), c.mode);
    }
}

TEST(SocketClosed, RefusedChatConnectionReportsSocketClosed) {
    Fixture f;
    f.connect("pw");
    // The connect never completed, so the same close event has to report a failed attempt too.
    f.socket.dropByPeer();  // the connection attempt fails
    EXPECT_EQ(f.bot.status(), "Socket Closed");
    EXPECT_FALSE(f.bot.Connected());
}

// Whatever a socket callback meets (a std::exception or anything else thrown
// by the socket or by a handler of the host) ends that callback and goes to
// the host's diagnostics; none escapes into the socket's event loop.
TEST(SocketCallbacks, EveryFailureGoesToTheDiagnostics) {
    struct RefusingSocket : FakeSocket {
        // Throws a plain text and Changestatus below throws an int. Neither derives from
        // std::exception, so a handler for that type alone would let both through.
        void SendData(std::string_view) override { throw "refused"; }
    };
    struct ThrowingEvents : ParleyBotEvents {
        void Changestatus() override { throw 42; }
        void cmdSplitin(Text, Text) override { throw std::runtime_error("handler"); }
    };
    struct Case {
        const char* what;
        std::string_view passy;  // empty: mode 1, whose connect event sends a request
        std::function<void(RefusingSocket&)> callback;
    } cases[] = {
        {"connect: the socket throws", "", [](RefusingSocket& s) { s.completeConnect(); }},
        {"close: a handler throws", "pw", [](RefusingSocket& s) { s.dropByPeer(); }},
        {"arrival: a handler throws", "pw", [](RefusingSocket& s) { s.arrive("bytes"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The socket, host and events are declared before the bot, so they are destroyed after it
        // and its references stay valid.
        RefusingSocket socket;
        FakeHost host;
        ThrowingEvents events;
        ParleyBot bot{socket, host, nullptr, webSettings()};
        bot.Connect("chat.test", 7000, "bob", "secret", c.passy);
        // Set only after Connect, which raises Changestatus itself and would meet the throwing
        // handler before the callback under test.
        bot.setEvents(&events);
        EXPECT_NO_THROW(c.callback(socket));
        EXPECT_EQ(host.diagnostics.size(), 1u);
    }
}
