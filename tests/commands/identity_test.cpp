// Identity, avatars, search and the more-information reply: exact bytes, the
// three picture forms of idLoadAV and what each leaves in avData.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "commands_test_fixture.h"
#include "parleybot/errors.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

// A picture file that exists for the length of one test.
struct TempFile {
    std::filesystem::path path;
    // The name depends on the process alone, so two of these alive at once would share one file.
    // Keep to one at a time.
    explicit TempFile(std::string_view bytes)
        : path(std::filesystem::temp_directory_path() /
               ("parleybot-av-" + std::to_string(::getpid()) + ".gif")) {
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // file before a test asks for them.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::filesystem::remove(path); }
    std::string name() const { return path.string(); }
};

}  // namespace

// A row holds its name, the call, the commands expected and, where state matters, a check made
// after the call. An Integer sidTo is split into two bytes: 258 is 1 and 2, and -2 counts as
// 65534, which is 255 and 254. In the more-information reply the number before 3 0 is the length
// of what follows up to the SID: 2 bytes, then each of the four texts with a zero behind it. Four
// empty texts make 6; "m", "go", "" and "hi" add 5 and make 11.
TEST(CommandsIdentity, ExactBytes) {
    runCommandTable({
        {"set the identity",
         [](auto& f) { f.bot.idSetID("Bo", "Here", "b@x"); },
         {inRoom(23) + " " + lp("Bo") + " " + lp("Here") + " " + lp("b@x")},
         [](auto& f) {
             EXPECT_EQ(f.profile().idName, "Bo");
             EXPECT_EQ(f.profile().idLocation, "Here");
             EXPECT_EQ(f.profile().idEmail, "b@x");
         }},
        {"empty identity texts empty the members",
         [](auto& f) { f.profile().idName = "old"; f.bot.idSetID("", "", ""); },
         {inRoom(23) + " 0 0 0 0 0 0"},
         [](auto& f) { EXPECT_EQ(f.profile().idName, ""); }},
        {"a parameter string goes out without a length",
         [](auto& f) { f.bot.idSetParam("", std::string("\x01\x00 z", 4)); },
         {inRoom(19) + " 1 0 32 122"}},
        {"a parameter string for another participant",
         [](auto& f) { f.bot.idSetParam("9 9 9 9", "p"); },
         {inRoom(19, "9 9 9 9") + " 112"}},
        {"the internal avatar is the empty picture",
         [](auto& f) { f.profile().avData = "old"; f.bot.idLoadAV("internal"); },
         {inRoom(22) + " 1 1 0 0 0 0"},
         [](auto& f) { EXPECT_EQ(f.profile().avData, ""); }},
        {"a gif: prefix in capitals carries the picture itself",
         [](auto& f) { f.bot.idLoadAV("GIF:abc"); },
         {inRoom(22) + " 1 1 0 0 0 3 97 98 99"},
         [](auto& f) { EXPECT_EQ(f.profile().avData, "abc"); }},
        {"a file's whole content",
         [](auto& f) { TempFile file(std::string("GIF\0\xFF", 5)); f.bot.idLoadAV(file.name()); },
         {inRoom(22) + " 1 1 0 0 0 5 71 73 70 0 255"},
         [](auto& f) {
             // The temporary file is already removed when this runs, so avData must hold the
             // content itself. The length 5 is written out because the picture contains a zero
             // byte.
             EXPECT_EQ(f.profile().avData, std::string("GIF\0\xFF", 5));
             EXPECT_TRUE(f.host.messages.empty());
         }},
        {"an Integer sidTo goes out as 0 0 high low",
         [](auto& f) { f.bot.idRequestAV(std::int16_t{258}, 3); },
         {"0 15 0 0 7 0 0 1 2 0 21 0 3"}},
        {"a negative Integer sidTo keeps its 16 bits",
         [](auto& f) { f.bot.idRequestAV(std::int16_t{-2}, -1); },
         {"0 15 0 0 7 0 0 255 254 0 21 255 255"}},
        {"a SID text sidTo",
         [](auto& f) { f.bot.idRequestAV("5 6 7 8", 2); },
         {inRoom(21, "5 6 7 8") + " 0 2"}},
        {"ask the server for an avatar",
         [](auto& f) { f.bot.infoRequestAV("5 6 7 8"); },
         {direct(19) + " 5 6 7 8 0"}},
        {"search, exact and not case-sensitive",
         [](auto& f) { f.bot.idSearchforuser("bob", true, false); },
         {direct(10) + " 0 0 0 1 0 0 0 0 " + lp("bob") + " 1 0"}},
        {"search for nothing, case-sensitive",
         [](auto& f) { f.bot.idSearchforuser("", false, true); },
         {direct(10) + " 0 0 0 1 0 0 0 0 0 0 0 1"}},
        {"more-information reply with four empty texts",
         [](auto& f) { f.bot.idReplyToMoreinfo("5 6 7 8", "", "", "", ""); },
         {direct(5) + " 0 0 0 0 0 6 3 0 0 0 0 0 5 6 7 8"}},
        {"more-information reply with texts",
         [](auto& f) { f.bot.idReplyToMoreinfo("5 6 7 8", "m", "go", "", "hi"); },
         {direct(5) + " 0 0 0 0 0 11 3 0 109 0 103 111 0 0 104 105 0 5 6 7 8"}},
    });
}

// "internal" counts only in small letters and "gif" only with its colon, so the first two cases
// are looked up as file names; they rely on no such files in the working directory. The prefix, by
// contrast, is also taken in capitals.
TEST(CommandsIdentity, MissingAvatarFileShowsTheMessageAndChangesNothing) {
    struct Case {
        const char* path;
        bool connected;
    } cases[] = {{"Internal", true},
                 {"gif", true},
                 {"/nonexistent/parleybot/none.gif", false},
                 {"/", true}};  // a directory is not a picture file
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CommandFixture f;
        // The third case is not connected and still gets the message, so a missing file is
        // reported before the connection matters.
        f.chat().isConnected = c.connected;
        f.profile().avData = "old";
        f.bot.idLoadAV(c.path);
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_EQ(f.host.messages[0], "File " + std::string(c.path) + " Not found, Cannot load AV");
        EXPECT_TRUE(f.socket.sent.empty());
        EXPECT_EQ(f.profile().avData, "old");
    }
}

// A device or a pipe is no picture: refused at once, nothing sent or changed.
TEST(CommandsIdentity, AvatarThatCannotBeAPictureIsRefusedAndChangesNothing) {
    const std::filesystem::path fifo =
        std::filesystem::temp_directory_path() / ("parleybot-av-pipe-" + std::to_string(::getpid()));
    // The pipe has to exist: a missing path would show the message and not throw. It has no
    // writer, so an ordinary open for reading would wait without end, just as reading /dev/zero to
    // its end would.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo.string()}) {
        SCOPED_TRACE(path);
        CommandFixture f;
        f.chat().isConnected = true;
        f.profile().avData = "old";
        EXPECT_THROW(f.bot.idLoadAV(path), InvalidArgument);
        EXPECT_TRUE(f.socket.sent.empty());
        EXPECT_EQ(f.profile().avData, "old");
    }
    std::filesystem::remove(fifo);
}

TEST(CommandsIdentity, AvatarWhileDisconnectedIsSilentlyNothing) {
    // The file exists here, so the silence comes from the missing connection and not from a failed
    // lookup. The loop covers all three picture forms: a file, the internal one and a picture
    // given in the text.
    TempFile file("pic");
    for (const std::string& path : {file.name(), std::string("internal"), std::string("gif:x")}) {
        SCOPED_TRACE(path);
        CommandFixture f;
        f.chat().isConnected = false;
        f.profile().avData = "old";
        f.bot.idLoadAV(path);
        EXPECT_TRUE(f.host.messages.empty());
        EXPECT_TRUE(f.socket.sent.empty());
        EXPECT_EQ(f.profile().avData, "old");
    }
}

TEST(CommandsIdentity, FailuresKeepTheStoredIdentity) {
    CommandFixture f;
    const std::string tooLong(65536, 'n');
    EXPECT_THROW(f.bot.idSetID(tooLong, "L", "E"), InvalidArgument);
    // The three members are set before the command is composed, so the name stays although its
    // 65536 bytes are one too many for a 16-bit length.
    EXPECT_EQ(f.profile().idName, tooLong);
    EXPECT_EQ(f.profile().idLocation, "L");
    // The reply adds 6 bytes of its own to the texts, so 65530 of text make 65536, one more than
    // the length field can hold.
    EXPECT_THROW(f.bot.idReplyToMoreinfo("5 6 7 8", std::string(65530, 'g'), "", "", ""),
                 InvalidArgument);
    EXPECT_THROW(f.bot.infoRequestAV("5 6 7 300"), InvalidArgument);
    // A picture too long for its 24-bit length is stored all the same.
    const std::string huge(0x1000000, 'p');
    // The text after the prefix has 0x1000000 bytes, one above the largest 24-bit number. The
    // prefix itself is not part of the picture and does not count.
    EXPECT_THROW(f.bot.idLoadAV("gif:" + huge), InvalidArgument);
    EXPECT_EQ(f.profile().avData, huge);
    EXPECT_TRUE(f.socket.sent.empty());
}

TEST(CommandsIdentity, LongSearchTextYieldsOncePerByte) {
    CommandFixture f;
    f.bot.idSearchforuser(std::string(201, 's'), false, false);
    EXPECT_EQ(f.host.yields, 201u + 1u);  // the rendering, then the post-send yield
    // 200 bytes is the longest text rendered without yielding, which leaves just the yield after
    // the send. A second fixture starts the count from zero again.
    CommandFixture g;
    g.bot.idSearchforuser(std::string(200, 's'), false, false);
    EXPECT_EQ(g.host.yields, 1u);
}
