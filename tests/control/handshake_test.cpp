// The login handshake: the server's kinds 129 to 132 and our answers.
#include <gtest/gtest.h>

#include <functional>

#include "control/handshake.h"
#include "control/reentrancy.h"
#include "control_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

// The identity payload carries this text behind its 16-bit length, here 36 bytes; the expected
// bytes below take that length from size(), so the two cannot drift apart.
const std::string kClientVersion = "Parley Chat Version 3.0,branding:Par";

// Records the status text at every Changestatus.
class StatusEvents : public RecordingEvents {
public:
    // Must point at a live string before the first Changestatus, which dereferences it unchecked;
    // the fixture sets it ahead of its Connect.
    const std::string* statusText = nullptr;
    std::vector<std::string> statuses;
    void Changestatus() override {
        // The event has no argument and the next status overwrites the string, so the text is
        // copied at the moment of the event.
        statuses.push_back(*statusText);
        RecordingEvents::Changestatus();
    }
};

// What kind 130 is answered with: the account name, the passy and the user type.
struct LoginValues {
    std::string name;
    // The value "guest" selects the guest form of the login payload, in which neither this text
    // nor userType is sent.
    std::string passy;
    // Wider than the single byte it is sent in, so a case can hold 256 or -1 and expect a failure.
    std::int16_t userType;
};

struct Fixture : BotRig<StatusEvents> {
    // Connected to the chat server, as Connect leaves it, before any reply.
    explicit Fixture(std::string_view name = "bob", std::string_view passy = "abcdef") {
        events.statusText = &components().statusText;
        bot.Connect("chat.test", 7000, name, "secret", passy);
        socket.completeConnect();
        // Drops what Connect and the completed connection raised, so a test sees just what its own
        // units cause; statuses is a list of its own and needs its own clear.
        events.clear();
        events.statuses.clear();
    }
    // As one inbound unit, under the re-entrancy rule.
    void handle(std::string_view unit) {
        // The unit goes straight to the handshake, header included, without passing the socket or
        // the framer. An InvalidArgument therefore reaches the test instead of ending up in the
        // host's diagnostics.
        io().gate.handle([&] { control::loginHandshake(components(), io(), unit); });
    }
    // Written into the state after Connect, so the handshake reads these values exactly as the
    // case gives them.
    void setLogin(const LoginValues& login) {
        auto& c = components();
        c.credentials.loginName = login.name;
        c.credentials.encryptedPassword = login.passy;
        c.profile.userType = login.userType;
    }
    // Five bytes are the frame header: the first byte, then the payload length in four bytes, high
    // byte first. at() throws when fewer frames were sent.
    std::string sentPayload(std::size_t i = 0) const { return socket.sent.at(i).substr(5); }
};

// Kind 131: five bytes, the SID, then the name with its 16-bit length.
std::string welcome(std::initializer_list<int> sid, std::string_view name) {
    // For the SID 1 2 3 4 and the name "BoB" the payload has 14 bytes: the SID at offsets 5 to 8,
    // the name's length at 9 and 10, the name from 11.
    return frameOf(131, bytesOf({0, 0, 0, 0, 0}) + bytesOf(sid) + lp16(name));
}

}  // namespace

TEST(Handshake, KeyIsStoredAndAnswered) {
    Fixture f;
    // The key is the first four payload bytes, kept as decimal text; the fifth, 99, must not get
    // into it.
    f.handle(frameOf(129, bytesOf({10, 20, 30, 40, 99})));
    EXPECT_EQ(f.events.statuses, std::vector<std::string>{"Hand Shaking Server"});
    EXPECT_EQ(f.chat().serverKey, "10 20 30 40");
    ASSERT_EQ(f.socket.sent.size(), 1u);
    EXPECT_EQ(f.socket.sent[0], bytesOf({129, 0, 0, 0, 9, 0, 0, 0, 0, 3, 0, 1, 1, 0}));
}

// The name follows a one-byte length. Behind it an account sends its user type, a byte holding the
// passy's length plus 2, and the length itself in two bytes: 8, 0, 6 for six bytes, and 255, 0,
// 253 for the longest passy that fits. A guest's user type byte is 1 although the case sets 0, and
// its passy length is 0.
TEST(Handshake, LoginPayloads) {
    struct Case {
        const char* what;
        LoginValues login;
        std::string payload;
    } cases[] = {
        {"account, 3-byte name, 6-byte passy (25 bytes)", {"bob", "abcdef", 0},
         bytesOf({0, 11, 0, 0, 0, 0, 3}) + "bob" + bytesOf({2, 1, 0, 0, 0, 0, 8, 0, 6}) + "abcdef"},
        {"guest, 12-byte name (28 bytes)", {"bob_guest123", "guest", 0},
         bytesOf({0, 11, 0, 0, 0, 0, 12}) + "bob_guest123" + bytesOf({1, 1, 1, 0, 0, 0, 2, 0, 0})},
        {"account, user type 255, passy of 253 bytes", {"b", std::string(253, 'p'), 255},
         bytesOf({0, 11, 0, 0, 0, 0, 1}) + "b" + bytesOf({2, 1, 255, 0, 0, 0, 255, 0, 253}) +
             std::string(253, 'p')},
        {"guest: a 255-byte name", {std::string(255, 'n'), "guest", 0},
         bytesOf({0, 11, 0, 0, 0, 0, 255}) + std::string(255, 'n') +
             bytesOf({1, 1, 1, 0, 0, 0, 2, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.setLogin(c.login);
        f.handle(frameOf(130, ""));
        EXPECT_EQ(f.events.statuses, std::vector<std::string>{"Sending Username and password"});
        ASSERT_EQ(f.socket.sent.size(), 1u);
        EXPECT_EQ(f.sentPayload(), c.payload);
        // The cast matters where char is signed: the byte 129 would otherwise compare as -127.
        EXPECT_EQ(static_cast<unsigned char>(f.socket.sent[0][0]), 129);
    }
}

// Each case is just outside what one byte can hold: a name length of 256, a passy of 254 whose
// length plus 2 is 256, a user type above 255 or below 0.
TEST(Handshake, LoginValuesThatDoNotFitFailBeforeSending) {
    struct Case {
        const char* what;
        LoginValues login;
    } cases[] = {
        {"name of 256 bytes", {std::string(256, 'n'), "abc", 0}},
        {"guest name of 256 bytes", {std::string(256, 'n'), "guest", 0}},
        {"passy of 254 bytes", {"bob", std::string(254, 'p'), 0}},
        {"user type 256", {"bob", "abc", 256}},
        {"user type -1", {"bob", "abc", -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.setLogin(c.login);
        EXPECT_THROW(f.handle(frameOf(130, "")), InvalidArgument);
        EXPECT_TRUE(f.socket.sent.empty());
        // The status is set before the payload is built, so it stays in place when building fails.
        EXPECT_EQ(f.bot.status(), "Sending Username and password");
        EXPECT_FALSE(f.bot.Connected());
    }
}

// The name given to Connect was "bob"; the server's "BoB" replaces it. The welcome gets no answer
// and raises no event, as the login goes on with kind 132.
TEST(Handshake, WelcomeTakesTheSidAndTheServersSpelling) {
    Fixture f;
    f.handle(welcome({1, 2, 3, 4}, "BoB"));
    EXPECT_EQ(f.credentials().loginName, "BoB");
    EXPECT_EQ(f.bot.sidMine(), "1 2 3 4");
    EXPECT_TRUE(f.events.events.empty());
    EXPECT_TRUE(f.socket.sent.empty());
}

TEST(Handshake, ZeroSidIsAFailedLoginUntilTheServerGoesOn) {
    Fixture f;
    f.handle(welcome({0, 0, 0, 0}, "bob"));
    EXPECT_EQ(f.events.statuses,
              std::vector<std::string>{"Login Failed.. Encrypted Password incorrect"});
    EXPECT_FALSE(f.bot.Connected());
    EXPECT_TRUE(f.socket.sent.empty());
    // The replies are not checked against each other: a 132 still logs in.
    f.handle(frameOf(132, ""));
    EXPECT_TRUE(f.bot.Connected());
    // The one frame is the identity, the answer to 132; the refusal itself sent nothing.
    EXPECT_EQ(f.socket.sent.size(), 1u);
}

TEST(Handshake, ShortWelcomeFailsAfterTheNameIsReplaced) {
    Fixture f;
    // Eight payload bytes hold the five leading ones and three of the SID's four, and no name at
    // all.
    EXPECT_THROW(f.handle(frameOf(131, bytesOf({0, 0, 0, 0, 0, 1, 2, 3}))), InvalidArgument);
    // The name is stored before the SID is read: it is already empty when the short SID throws,
    // while the SID keeps its starting value.
    EXPECT_EQ(f.credentials().loginName, "");
    EXPECT_EQ(f.bot.sidMine(), "0 0 0 0");
    EXPECT_FALSE(f.bot.Connected());
}

TEST(Handshake, IdentityPayloadAndLoggedIn) {
    Fixture f;
    f.handle(frameOf(129, bytesOf({10, 20, 30, 40})));
    f.handle(welcome({1, 2, 3, 4}, "BoB"));
    f.profile().avData = "AV";
    f.profile().idName = "N";
    f.profile().idLocation = "L";
    f.profile().idEmail = "E";
    // The key and the welcome were needed for the payload's key and name; what they raised and
    // sent is dropped, so everything checked below comes from kind 132.
    f.events.clear();
    f.events.statuses.clear();
    f.socket.sent.clear();

    f.handle(frameOf(132, ""));

    // Each text stands behind its 16-bit length: 0 3 for "BoB", 0 2 for "AV", 0 1 for "N". The
    // four key bytes from kind 129 come back after the client version, and eight zeros close the
    // payload.
    const std::string expected =
        bytesOf({0, 13, 0, 0, 0, 1, 0, 3}) + "BoB" + bytesOf({1, 1, 0, 0, 0, 2}) + "AV" +
        bytesOf({0, 0, 0, 1}) + "N" + bytesOf({0, 1}) + "L" + bytesOf({0, 1}) + "E" +
        bytesOf({0, static_cast<int>(kClientVersion.size())}) + kClientVersion +
        bytesOf({10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(f.socket.sent.size(), 1u);
    EXPECT_EQ(f.sentPayload(), expected);
    EXPECT_TRUE(f.bot.Connected());
    EXPECT_EQ(f.events.statuses,
              (std::vector<std::string>{"Setting user identity", "Connected to server"}));
    // The second status comes before Connected, so a handler of Connected already finds the final
    // status text.
    EXPECT_EQ(f.events.names(),
              (std::vector<std::string>{"Changestatus", "Changestatus", "Connected"}));
    // Connected hands out the server's spelling of the name, then the password and passy given to
    // Connect, then the SID as text.
    EXPECT_EQ(f.events.text(DispatchId::Connected, 0), "BoB");
    EXPECT_EQ(f.events.text(DispatchId::Connected, 1), "secret");
    EXPECT_EQ(f.events.text(DispatchId::Connected, 2), "abcdef");
    EXPECT_EQ(f.events.text(DispatchId::Connected, 3), "1 2 3 4");
}

// The identity's texts and its frame let the host run; a session it ends or
// replaces meanwhile is not reported logged in.
TEST(Handshake, SessionEndedWhileTheIdentityIsSentIsNotLoggedIn) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> during;
        // The status the interruption left behind; a handshake that carried on after the yield
        // would overwrite it with "Connected to server".
        std::string status;
    } cases[] = {
        {"Disconnect", [](Fixture& f) { f.bot.Disconnect(); }, "Socket Closed"},
        {"the server drops the session", [](Fixture& f) { f.socket.dropByPeer(); },
         "Socket Closed"},
        {"Connect", [](Fixture& f) { f.bot.Connect("other.test", 7001, "bob", "secret", "pw"); },
         "Waiting for Server reply"},
        {"an account operation", [](Fixture& f) { f.bot.accountRetrievePassy("bob", "secret"); },
         "Retreiving Passy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.handle(welcome({1, 2, 3, 4}, "bob"));
        // Runs when the handshake lets the host in, before the login is recorded; the handshake
        // has to notice on return that its session is gone.
        f.host.duringYield = [&] {
            c.during(f);
            return false;
        };
        f.handle(frameOf(132, ""));
        EXPECT_FALSE(f.bot.Connected());
        EXPECT_EQ(f.bot.status(), c.status);
        EXPECT_EQ(f.events.count(DispatchId::Connected), 0u);
    }
}

// With a key the payload ends in four key bytes and eight zeros. An empty key adds a single zero
// instead of four bytes, which makes nine.
TEST(Handshake, IdentityWithoutAKeyEndsInNineZeros) {
    Fixture f;
    f.chat().serverKey.clear();
    f.handle(frameOf(132, ""));
    ASSERT_EQ(f.socket.sent.size(), 1u);
    const std::string& frame = f.socket.sent[0];
    // Ten bytes are compared, one more than the zeros: the last character of the version in front
    // of them proves that there is no tenth zero.
    EXPECT_EQ(frame.substr(frame.size() - 10), kClientVersion.substr(kClientVersion.size() - 1) +
                                                    std::string(9, '\0'));
}

TEST(Handshake, IdentityTextsAboveTwoHundredBytesYieldPerByte) {
    Fixture f;
    f.profile().avData = "AV";
    f.profile().idName = std::string(300, 'n');
    // Starts the count after the fixture's Connect, so only yields made for the identity are
    // counted.
    f.host.yields = 0;
    f.handle(frameOf(132, ""));
    EXPECT_EQ(f.host.yields, 300u + 1u) << "300 for the name's notation, 1 after the send";
}

// 65535 is the most a 16-bit length can tell, so 65536 is the first size that fails. The member
// pointers run the same check on each of the four profile texts.
TEST(Handshake, IdentityTextOf65536BytesFails) {
    using control::Profile;
    for (std::string Profile::*text :
         {&Profile::avData, &Profile::idName, &Profile::idLocation, &Profile::idEmail}) {
        Fixture f;
        f.profile().*text = std::string(65536, 'x');
        EXPECT_THROW(f.handle(frameOf(132, "")), InvalidArgument);
        EXPECT_TRUE(f.socket.sent.empty());
        EXPECT_FALSE(f.bot.Connected());
        // As with the login values, the status is already changed when the payload fails, but
        // nothing is sent.
        EXPECT_EQ(f.bot.status(), "Setting user identity");
    }
}

TEST(Handshake, OtherFirstBytesChangeNothing) {
    for (int first : {128, 133, 0}) {
        SCOPED_TRACE(first);
        Fixture f;
        // 128 is a unit of one byte without a header. The others carry nine payload bytes, enough
        // to reach a SID: read as a welcome by mistake, they would leave "6 7 8 9" in sidMine.
        f.handle(first == 128 ? bytesOf({128}) : frameOf(first, bytesOf({1, 2, 3, 4, 5, 6, 7, 8, 9})));
        EXPECT_TRUE(f.events.events.empty());
        EXPECT_TRUE(f.socket.sent.empty());
        EXPECT_EQ(f.bot.sidMine(), "0 0 0 0");
    }
}

// The first byte of our frames counts the frames sent and does not echo the kind answered. The
// welcome gets no reply, so four units give three frames, and the identity that answers 132 goes
// out as 131.
TEST(Handshake, ClientFramesOfALoginCarry129To131) {
    Fixture f;
    f.handle(frameOf(129, bytesOf({1, 2, 3, 4})));
    f.handle(frameOf(130, ""));
    f.handle(welcome({5, 6, 7, 8}, "bob"));
    f.handle(frameOf(132, ""));
    ASSERT_EQ(f.socket.sent.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(f.socket.sent[i][0]), 129 + i);
    }
    EXPECT_TRUE(f.bot.Connected());
}

// The login's outcome notice: refused at kind 131 with a zero SID, logged in
// after kind 132; each right after the status that tells it.
TEST(Handshake, LoginOutcomeNoticeFollowsItsStatus) {
    struct Case {
        const char* what;
        std::vector<std::string> units;
        // The last number in each notice is how many events were recorded before it. After a
        // refusal the count goes on: one status for the failure, then two statuses and Connected
        // make 4.
        std::vector<LoginNotice> notices;
    } cases[] = {
        {"refused", {welcome({0, 0, 0, 0}, "Bob")}, {{false, "0 0 0 0", "Bob", 1}}},
        {"logged in", {welcome({1, 2, 3, 4}, "Bob"), frameOf(132, "")},
         {{true, "1 2 3 4", "Bob", 3}}},  // after both statuses and Connected
        {"refused, then completed by the server",
         {welcome({0, 0, 0, 0}, "Bob"), frameOf(132, "")},
         {{false, "0 0 0 0", "Bob", 1}, {true, "0 0 0 0", "Bob", 4}}},
        {"key and ready say nothing", {frameOf(129, bytesOf({1, 2, 3, 4})), frameOf(130, "")},
         {}},
        {"a welcome with our SID is no outcome yet", {welcome({1, 2, 3, 4}, "Bob")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        for (const auto& unit : c.units) f.handle(unit);
        // An assertion that stops the test, since the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(f.events.logins.size(), c.notices.size());
        for (std::size_t i = 0; i < c.notices.size(); ++i) {
            EXPECT_EQ(f.events.logins[i].loggedIn, c.notices[i].loggedIn);
            EXPECT_EQ(f.events.logins[i].sid, c.notices[i].sid);
            EXPECT_EQ(f.events.logins[i].userName, c.notices[i].userName);
            EXPECT_EQ(f.events.logins[i].after, c.notices[i].after);
        }
    }
}
