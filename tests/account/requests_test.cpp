// The web account methods and the requests they write when the socket
// connects: exact bytes, piece by piece, the account-name filter, the form
// encoding of outside values and Content-Length.
#include <gtest/gtest.h>

#include <memory>

#include "account/form.h"
#include "account/requests.h"
#include "control/state.h"
#include "fakes.h"

using namespace parleybot;
using parleybot::testing::FakeHost;
using parleybot::testing::FakeSocket;
using parleybot::testing::RecordingEvents;

namespace {

struct Web {
    explicit Web(Settings settings = {})
        : state(std::make_unique<State>(socket, host, &events, std::move(settings))) {}
    Session& s() { return state->session; }
    const Io& io() { return state->io; }

    // The pieces written once the pending connection succeeds.
    std::vector<std::string> connectAndSend() {
        socket.completeConnect();
        socket.sent.clear();
        account::onConnect(s(), io());
        return socket.sent;
    }

    FakeSocket socket;
    FakeHost host;
    RecordingEvents events;
    std::unique_ptr<State> state;
};

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& p : pieces) out += p;
    return out;
}

std::string headerValue(const std::vector<std::string>& pieces, std::string_view name) {
    for (const auto& p : pieces) {
        if (p.rfind(name, 0) == 0) return p.substr(name.size(), p.size() - name.size() - 2);
    }
    return "<none>";
}

const std::string kLoginTarget =
    "/mps/loginreq?a=a&pname=chat&brand=parley&select=1&targeturl="
    "http%3A%2F%2Fchat.parleychat.example%2Flogin&pstr=Parley+Chat";
const std::string kChangeTarget =
    "/private_profile/change_password_val?a=a&pname=pfp&brand=parley&targeturl="
    "http://members.parleychat.example/profile&ml_id=link:prly:1008:i:";

}  // namespace

TEST(AccountRequests, LoginRequestBytesPieceByPiece) {
    Web w;
    account::accountRetrievePassy(w.s(), w.io(), "bob", "secret");
    const std::string body =
        "acctname=bob&passwd=secret&snonce=k-3PqT7mZx2cRw"
        "&stime=395AFFCE&timeskew=none&crep=none&jerror=none&gofer=Sign+in";
    const std::vector<std::string> expected = {
        "POST " + kLoginTarget + " HTTP/1.1\r\n",
        "Accept: */*\r\n",
        "Referer: http://registration.parleychat.example" + kLoginTarget + "\r\n",
        "Accept-Language: en-us\r\n",
        "Content-Type: application/x-www-form-urlencoded\r\n",
        "Accept-Encoding: gzip, deflate\r\n",
        "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)\r\n",
        "Host: registration.parleychat.example\r\n",
        "Content-Length: " + std::to_string(body.size()) + "\r\n",
        "Connection: Keep-Alive\r\n",
        "\r\n",
        body,
        "!\r\n",
    };
    EXPECT_EQ(w.connectAndSend(), expected);
}

TEST(AccountRequests, SignupRequestBytesPieceByPiece) {
    Web w;
    account::accountSignup(w.s(), w.io(), "newbie", "pass word");
    const std::string body =
        "brand=parley&pname=pfp&acctname=newbie&passwd=pass+word&passwd2=pass+word"
        "&passwdq=4&passwda=gadget&fn=Parleybot BOT&ln=SignUP&addr=Parleybot&zip=12345"
        "&email=bots@parleychat.example&birthmonth=11&birthday=16&birthyear=1982&gender=1"
        "&uid=A07C31E4B96D20F5&geo=us";
    const std::vector<std::string> expected = {
        "POST /mps/new_validate?a=a&pname=pfp&brand=parley&targeturl="
        "http://chat.parleychat.example/welcome&ml_id=link:prly:1008:a:&uid=A07C31E4B96D20F5"
        " HTTP/1.1\r\n",
        "Accept: */*\r\n",
        "Accept-Language: en-us\r\n",
        "Content-Type: application/x-www-form-urlencoded\r\n",
        "Accept-Encoding: gzip, deflate\r\n",
        "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows 98)\r\n",
        "Host: registration.parleychat.example\r\n",
        "Content-Length: " + std::to_string(body.size()) + "\r\n",
        "Connection: Keep-Alive\r\n",
        "\r\n",
        body,
        "!\r\n",
    };
    EXPECT_EQ(w.connectAndSend(), expected);
}

TEST(AccountRequests, PasswordChangeRequestBytesPieceByPiece) {
    Web w;
    account::accountchangePassword(w.s(), w.io(), "bob", "old&pw", "new+pw");
    w.s().connectMode = detail::kChangePassword;  // as the login reply leaves it
    w.s().cookieUID = "U626F62";
    w.s().encryptedPassword = "0123456789ABCDEF";
    const std::string body =
        "passwdq=4&nick=bob&passwd=old%26pw&newpasswd=new%2Bpw&newpasswd2=new%2Bpw"
        "&passwda=Lanternfy+Opal+Vortex&page=change_password&submit2=Change+Your+Password";
    const std::vector<std::string> expected = {
        "POST " + kChangeTarget + " HTTP/1.0\r\n",
        "Accept: application/vnd.ms-excel, application/msword, application/vnd.ms-powerpoint, "
        "application/x-comet, image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n",
        "Referer: " + kChangeTarget + "\r\n",
        "Accept-Language: en-us\r\n",
        "Content-Type: application/x-www-form-urlencoded\r\n",
        "Accept-Encoding: gzip, deflate\r\n",
        "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; AtHome0102; DigExt)\r\n",
        "Host: members.parleychat.example\r\n",
        "Content-Length: " + std::to_string(body.size()) + "\r\n",
        "Proxy-Connection: Keep-Alive\r\n",
        "Pragma: no-cache\r\n",
        "Cookie: UID=U626F62; MLUID=Rt4Vn8QbLe0Ks7JmPa2UdX; "
        "mesp_popup=y2k%3Dyes%26regpop%3Dno; pc=yes; brand=parley; TKT=0123456789ABCDEF\r\n",
        "\r\n",
        body,
        "!\r\n",
    };
    EXPECT_EQ(w.connectAndSend(), expected);
}

TEST(AccountRequests, MethodsSetModeStatusAndConnectToTheRegistrationServer) {
    struct Case {
        const char* name;
        void (*start)(Session&, const Io&);
        std::int16_t mode;
        const char* status;
    } cases[] = {
        {"retrieve", [](Session& s, const Io& io) { account::accountRetrievePassy(s, io, "u", "p"); },
         2, "Retreiving Passy"},
        {"signup", [](Session& s, const Io& io) { account::accountSignup(s, io, "u", "p"); }, 3,
         "Signing up User"},
        {"change",
         [](Session& s, const Io& io) { account::accountchangePassword(s, io, "u", "p", "n"); }, 4,
         "Recieving Account details"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.webPort = 8080;
        Web w(settings);
        w.socket.forceConnected("chat.test", 7000);  // a chat session is up
        w.s().isConnected = true;
        c.start(w.s(), w.io());
        EXPECT_FALSE(w.s().isConnected);  // the closed chat session is not shown as up
        EXPECT_EQ(w.s().connectMode, c.mode);
        EXPECT_EQ(w.s().statusText, c.status);
        EXPECT_EQ(w.events.names(), std::vector<std::string>{"Changestatus"});
        EXPECT_EQ(w.socket.closes, 1);  // the chat connection is closed first
        ASSERT_EQ(w.socket.connects.size(), 2u);
        EXPECT_EQ(w.socket.connects[1].host, "registration.parleychat.example");
        EXPECT_EQ(w.socket.connects[1].port, 8080);
        EXPECT_EQ(w.s().loginName, "u");
        EXPECT_EQ(w.s().loginPassword, "p");
    }
}

TEST(AccountRequests, ClosedSocketIsNotClosedAgain) {
    Web w;
    account::accountSignup(w.s(), w.io(), "u", "p");
    EXPECT_EQ(w.socket.closes, 0);
}

TEST(AccountRequests, NameFilterRemovesControlsSpacesAndDel) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"bob", "bob"},
        {"b o\tb\r\n", "bob"},
        {std::string("a\0b", 3) + "\x1f" + "\x7f" + "c", "abc"},
        {"!~", "!~"},                       // 33 and 126 stay
        {"\x80\xff", "\x80\xff"},           // bytes above 127 stay
        {" \x7f ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(account::filteredAccountName(c.in), c.out);
}

TEST(AccountRequests, FilteredNameInLoginAndSignupButNotInPasswordChange) {
    const std::string name = "b o\tb\x7f";
    Web login;
    account::accountRetrievePassy(login.s(), login.io(), name, "pw");
    EXPECT_NE(joined(login.connectAndSend()).find("acctname=bob&"), std::string::npos);

    Web signup;
    account::accountSignup(signup.s(), signup.io(), name, "pw");
    EXPECT_NE(joined(signup.connectAndSend()).find("&acctname=bob&"), std::string::npos);

    Web change;
    account::accountchangePassword(change.s(), change.io(), name, "pw", "pw2");
    change.s().connectMode = detail::kChangePassword;
    EXPECT_NE(joined(change.connectAndSend()).find("&nick=b+o%09b%7F&"), std::string::npos);
}

TEST(AccountRequests, FormValuesArePercentEncoded) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"Abc-1._*", "Abc-1._*"},
        {"a&b+c%d e=f", "a%26b%2Bc%25d+e%3Df"},
        {"\r\n\x01\xff", "%0D%0A%01%FF"},
        {"~/?#", "%7E%2F%3F%23"},
    };
    for (const auto& c : cases) EXPECT_EQ(account::formValue(c.in), c.out);
}

TEST(AccountRequests, EmptyPasswordIsAnEmptyValue) {
    Web w;
    account::accountRetrievePassy(w.s(), w.io(), "bob", "");
    EXPECT_NE(joined(w.connectAndSend()).find("acctname=bob&passwd=&snonce="), std::string::npos);
}

TEST(AccountRequests, ContentLengthCountsTheEncodedBodyOnly) {
    for (std::int16_t mode : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        Web w;
        w.s().loginName = "b\xe9 b";
        w.s().loginPassword = "p&+% w";
        w.s().newPassword = "n&+% w";
        w.s().connectMode = mode;
        const auto pieces = w.connectAndSend();
        ASSERT_GE(pieces.size(), 3u);
        EXPECT_EQ(pieces.back(), "!\r\n");
        EXPECT_EQ(pieces[pieces.size() - 3], "\r\n");
        const std::string& body = pieces[pieces.size() - 2];
        EXPECT_EQ(headerValue(pieces, "Content-Length: "), std::to_string(body.size()));
        EXPECT_NE(body.find("passwd=p%26%2B%25+w&"), std::string::npos);
    }
}

TEST(AccountRequests, WebPortOtherThan80GoesIntoHostAndLoginReferer) {
    Settings settings;
    settings.webPort = 8080;
    Web login(settings);
    account::accountRetrievePassy(login.s(), login.io(), "bob", "pw");
    const auto pieces = login.connectAndSend();
    EXPECT_EQ(headerValue(pieces, "Host: "), "registration.parleychat.example:8080");
    EXPECT_EQ(headerValue(pieces, "Referer: "),
              "http://registration.parleychat.example:8080" + kLoginTarget);

    Web change(settings);
    change.s().connectMode = detail::kChangePassword;
    const auto changePieces = change.connectAndSend();
    EXPECT_EQ(headerValue(changePieces, "Host: "), "members.parleychat.example:8080");
    EXPECT_EQ(headerValue(changePieces, "Referer: "), kChangeTarget);
}

TEST(AccountRequests, NoLineEndFromCookieValuesIntoTheCookieLine) {
    Web w;
    w.s().connectMode = detail::kChangePassword;
    w.s().cookieUID = "u1\r\nX-Injected: 1";
    w.s().encryptedPassword = "tk\nX-Other: 2";
    const auto pieces = w.connectAndSend();
    const std::string cookie = headerValue(pieces, "Cookie: ");
    EXPECT_EQ(cookie.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(cookie.find("UID=u1; MLUID="), std::string::npos);
    EXPECT_EQ(cookie.substr(cookie.size() - 6), "TKT=tk");
}

TEST(AccountRequests, TokenSettingsGoOutAsWritten) {
    Settings settings;
    settings.snonce = "N%2Bx";
    settings.uid = "FEED";
    settings.mluid = "ML";
    settings.signupRecoveryAnswer = "a+b";
    settings.changeRecoveryAnswer = "c+d";
    Web login(settings);
    login.s().connectMode = detail::kRetrievePassy;
    EXPECT_NE(joined(login.connectAndSend()).find("&snonce=N%2Bx&"), std::string::npos);
    Web signup(settings);
    signup.s().connectMode = detail::kSignup;
    const std::string s = joined(signup.connectAndSend());
    EXPECT_NE(s.find("&uid=FEED HTTP/1.1"), std::string::npos);
    EXPECT_NE(s.find("&passwda=a+b&"), std::string::npos);
    EXPECT_NE(s.find("&uid=FEED&geo=us"), std::string::npos);
    Web change(settings);
    change.s().connectMode = detail::kChangePassword;
    const std::string c = joined(change.connectAndSend());
    EXPECT_NE(c.find("; MLUID=ML;"), std::string::npos);
    EXPECT_NE(c.find("&passwda=c+d&"), std::string::npos);
}

TEST(AccountRequests, ChatModeWritesNothingOnConnect) {
    Web w;
    w.s().connectMode = detail::kChat;
    EXPECT_TRUE(w.connectAndSend().empty());
}
