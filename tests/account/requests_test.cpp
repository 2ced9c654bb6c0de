// The web account methods and the requests they write when the socket
// connects: exact bytes, piece by piece, the account-name filter, the form
// encoding of outside values and Content-Length.
#include <gtest/gtest.h>

#include <memory>

#include "account/form.h"
#include "account/request_texts.h"
#include "control_rig.h"

using namespace parleybot;
using parleybot::testing::BotRig;
using parleybot::testing::FakeHost;
using parleybot::testing::FakeSocket;
using parleybot::testing::RecordingEvents;

namespace {

// A control over the fakes whose web requests a test reads.
struct Web : BotRig<> {
    // The settings are handed to the control when it is built, so a test has to fill them in
    // before it makes its Web.
    explicit Web(Settings settings = {}) : BotRig(std::move(settings)) {}

    // The pieces written once the pending connection succeeds.
    std::vector<std::string> connectAndSend() {
        // Drops what earlier connections wrote, so after a login step only the pieces of the
        // connection now pending are returned.
        socket.sent.clear();
        socket.completeConnect();
        return socket.sent;
    }
    // A password change brought to its second step: the first step's login
    // reply gave the cookie and the ticket, and the members server's
    // connection is pending.
    void changeThroughTheLogin(std::string_view name, std::string_view password,
                               std::string_view newPassword, std::string_view uid = "U626F62",
                               std::string_view passy = "0123456789ABCDEF") {
        // This call only logs in. The change request itself is written on the second connection,
        // which the login reply below brings about and which the test completes through
        // connectAndSend.
        bot.accountchangePassword(name, password, newPassword);
        socket.completeConnect();
        // The domain is taken from the control's settings because the parser looks for it in the
        // marker that ends the UID. A fixed text would stop matching if a test chose another
        // domain.
        const std::string tail =
            "; path=/;  domain=" + bot.settings().cookieDomain + ";  expires=x\r\n";
        socket.arrive("Set-Cookie: UID=" + std::string(uid) + tail + "Set-Cookie: TKT=" +
                      std::string(passy) + tail);
        // If the login reply was not accepted, the pieces a test reads next would not be those of
        // a password change.
        EXPECT_EQ(web().step(), account::WebStep::changePassword);
    }
};

// The pieces a request is written in, as the control sends them.
std::vector<std::string> piecesOf(const account::WebRequest& request) {
    // Lets a test build a request straight from credentials, without a socket. It has to follow
    // the control's own writing order: each header with its line end, the blank line, the body,
    // the closing piece.
    std::vector<std::string> pieces;
    for (const auto& line : request.headers) pieces.push_back(line + "\r\n");
    pieces.push_back("\r\n");
    pieces.push_back(request.body);
    // Follows the body but is not part of it, so Content-Length leaves it out.
    pieces.push_back("!\r\n");
    return pieces;
}

// For searches in which it does not matter where one piece ends and the next begins.
std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& p : pieces) out += p;
    return out;
}

// The name must include its colon and space. The two bytes taken off at the end are CR LF: for
// "Host: a" plus line end, 9 - 6 - 2 leaves the one byte "a".
std::string headerValue(const std::vector<std::string>& pieces, std::string_view name) {
    for (const auto& p : pieces) {
        if (p.rfind(name, 0) == 0) return p.substr(name.size(), p.size() - name.size() - 2);
    }
    // Not an empty text, so that a missing header cannot be mistaken for one with an empty value.
    return "<none>";
}

// Appears twice in a login request, in the request line and, behind the server's address, in the
// Referer.
const std::string kLoginTarget =
    "/mps/loginreq?a=a&pname=chat&brand=parley&select=1&targeturl="
    "http%3A%2F%2Fchat.parleychat.example%2Flogin&pstr=Parley+Chat";
// The password change sends this as its whole Referer, with no scheme or host in front.
const std::string kChangeTarget =
    "/private_profile/change_password_val?a=a&pname=pfp&brand=parley&targeturl="
    "http://members.parleychat.example/profile&ml_id=link:prly:1008:i:";

}  // namespace

TEST(AccountRequests, LoginRequestBytesPieceByPiece) {
    Web w;
    w.bot.accountRetrievePassy("bob", "secret");
    // "bob" and "secret" need no encoding, so this shows the fixed fields and their order.
    const std::string body =
        "acctname=bob&passwd=secret&snonce=k-3PqT7mZx2cRw"
        "&stime=395AFFCE&timeskew=none&crep=none&jerror=none&gofer=Sign+in";
    // Compared as a list, so the test fails if the same bytes are divided into pieces differently.
    // The length is computed from the body above and does not count the final piece.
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
    w.bot.accountSignup("newbie", "pass word");
    // The space in the password becomes "+", and the password goes out twice, once as its
    // confirmation. The fixed texts are written as they are, which is why the space in "Parleybot
    // BOT" stays.
    const std::string body =
        "brand=parley&pname=pfp&acctname=newbie&passwd=pass+word&passwd2=pass+word"
        "&passwdq=4&passwda=gadget&fn=Parleybot BOT&ln=SignUP&addr=Parleybot&zip=12345"
        "&email=bots@parleychat.example&birthmonth=11&birthday=16&birthyear=1982&gender=1"
        "&uid=A07C31E4B96D20F5&geo=us";
    // Unlike the login there is no Referer, and the same uid stands in the target as well as in
    // the body.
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
    w.changeThroughTheLogin("bob", "old&pw", "new+pw");
    // The "&" and "+" in the passwords must be encoded: a plain "&" would end the field and a
    // plain "+" would be read as a space. The new password is sent twice.
    const std::string body =
        "passwdq=4&nick=bob&passwd=old%26pw&newpasswd=new%2Bpw&newpasswd2=new%2Bpw"
        "&passwda=Lanternfy+Opal+Vortex&page=change_password&submit2=Change+Your+Password";
    // This request uses HTTP/1.0 and is the one that carries a Cookie line, filled with the UID
    // and TKT that the login reply gave.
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
        void (*start)(ParleyBot&);
        // The number that connectMode gives for the flow right after the call. A password change
        // starts at 4, its login step, and not at 5.
        std::int16_t mode;
        const char* status;
    } cases[] = {
        {"retrieve", [](ParleyBot& b) { b.accountRetrievePassy("u", "p"); }, 2, "Retreiving Passy"},
        {"signup", [](ParleyBot& b) { b.accountSignup("u", "p"); }, 3, "Signing up User"},
        {"change", [](ParleyBot& b) { b.accountchangePassword("u", "p", "n"); }, 4,
         "Recieving Account details"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        // A port other than the default shows that the connection uses the setting.
        settings.webPort = 8080;
        Web w(settings);
        // Counts as the first entry in connects, so the web connection is the second, at index 1.
        w.socket.forceConnected("chat.test", 7000);  // a chat session is up
        // Set by hand to stand for a finished chat login, so the test can see the account method
        // take it back.
        w.chat().isConnected = true;
        c.start(w.bot);
        EXPECT_FALSE(w.chat().isConnected);  // the closed chat session is not shown as up
        EXPECT_EQ(w.web().connectMode(), c.mode);
        EXPECT_EQ(w.bot.status(), c.status);
        // One status change only: closing the chat connection raises no event of its own here.
        EXPECT_EQ(w.events.names(), std::vector<std::string>{"Changestatus"});
        EXPECT_EQ(w.socket.closes, 1);  // the chat connection is closed first
        ASSERT_EQ(w.socket.connects.size(), 2u);
        EXPECT_EQ(w.socket.connects[1].host, "registration.parleychat.example");
        EXPECT_EQ(w.socket.connects[1].port, 8080);
        EXPECT_EQ(w.credentials().loginName, "u");
        EXPECT_EQ(w.credentials().loginPassword, "p");
    }
}

TEST(AccountRequests, ClosedSocketIsNotClosedAgain) {
    Web w;
    w.bot.accountSignup("u", "p");
    // The socket was never opened, so there is nothing to close before the new connection.
    EXPECT_EQ(w.socket.closes, 0);
}

TEST(AccountRequests, NameFilterRemovesControlsSpacesAndDel) {
    struct Case {
        // The filter drops bytes 0 to 32 and 127 and keeps the rest. The row with a zero byte
        // gives its length, 3, because the literal would otherwise end at the zero. "\x7f" and "c"
        // are separate, as "\x7fc" would be read as one escape.
        std::string in, out;
    } cases[] = {
        {"bob", "bob"},
        {"b o\tb\r\n", "bob"},
        {std::string("a\0b", 3) + "\x1f" + "\x7f" + "c", "abc"},
        {"!~", "!~"},                       // 33 and 126 stay
        {"\x80\xff", "\x80\xff"},           // bytes above 127 stay
        {" \x7f ", ""},
    };
    // An empty result is passed on as such: a name made only of dropped bytes gives an empty text
    // and not an error.
    for (const auto& c : cases) EXPECT_EQ(account::filteredAccountName(c.in), c.out);
}

TEST(AccountRequests, FilteredNameInLoginAndSignupButNotInPasswordChange) {
    // Holds a space, a tab and DEL, which the filter would all remove.
    const std::string name = "b o\tb\x7f";
    Web login;
    login.bot.accountRetrievePassy(name, "pw");
    EXPECT_NE(joined(login.connectAndSend()).find("acctname=bob&"), std::string::npos);

    Web signup;
    signup.bot.accountSignup(name, "pw");
    EXPECT_NE(joined(signup.connectAndSend()).find("&acctname=bob&"), std::string::npos);

    Web change;
    // The change sends the name as the caller gave it, and form encoding alone makes it fit: space
    // to "+", tab to "%09", DEL to "%7F".
    change.changeThroughTheLogin(name, "pw", "pw2");
    EXPECT_NE(joined(change.connectAndSend()).find("&nick=b+o%09b%7F&"), std::string::npos);
}

TEST(AccountRequests, FormValuesArePercentEncoded) {
    struct Case {
        // Letters, digits and "-", ".", "_", "*" stay, a space becomes "+", and other bytes become
        // "%" with two upper-case hex digits. "~" is encoded too, and 0xff gives "%FF", so bytes
        // above 127 must be treated as unsigned.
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
    w.bot.accountRetrievePassy("bob", "");
    // The field is written with nothing after "=", so the form keeps its full set of fields.
    EXPECT_NE(joined(w.connectAndSend()).find("acctname=bob&passwd=&snonce="), std::string::npos);
}

TEST(AccountRequests, ContentLengthCountsTheEncodedBodyOnly) {
    // 3 builds the sign-up and 5 the password change. The other three share the login request.
    for (std::int16_t mode : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        control::Credentials c;
        // Values whose encoded form is longer than the original: "p&+% w" has 6 bytes and becomes
        // "p%26%2B%25+w" with 12. A length taken before encoding would therefore be too small.
        c.loginName = "b\xe9 b";
        c.loginPassword = "p&+% w";
        c.newPassword = "n&+% w";
        const Settings settings;
        const auto pieces = piecesOf(mode == 3   ? account::signupRequest(c, settings)
                                     : mode == 5 ? account::changePasswordRequest(c, settings)
                                                 : account::loginRequest(c, settings));
        // The lines below count back from the end, which needs at least three pieces: blank line,
        // body and closing piece.
        ASSERT_GE(pieces.size(), 3u);
        EXPECT_EQ(pieces.back(), "!\r\n");
        EXPECT_EQ(pieces[pieces.size() - 3], "\r\n");
        const std::string& body = pieces[pieces.size() - 2];
        EXPECT_EQ(headerValue(pieces, "Content-Length: "), std::to_string(body.size()));
        // The new password starts with "n", so this match can only come from the login password.
        EXPECT_NE(body.find("passwd=p%26%2B%25+w&"), std::string::npos);
    }
}

TEST(AccountRequests, WebPortOtherThan80GoesIntoHostAndLoginReferer) {
    Settings settings;
    settings.webPort = 8080;
    Web login(settings);
    login.bot.accountRetrievePassy("bob", "pw");
    const auto pieces = login.connectAndSend();
    // The port is added only when it is not 80. With the default the Host line is the bare name,
    // as the byte tests above show.
    EXPECT_EQ(headerValue(pieces, "Host: "), "registration.parleychat.example:8080");
    EXPECT_EQ(headerValue(pieces, "Referer: "),
              "http://registration.parleychat.example:8080" + kLoginTarget);

    Web change(settings);
    change.changeThroughTheLogin("bob", "pw", "pw2");
    const auto changePieces = change.connectAndSend();
    EXPECT_EQ(headerValue(changePieces, "Host: "), "members.parleychat.example:8080");
    // Stays the same with any port, because this Referer is just the target and names no server of
    // its own.
    EXPECT_EQ(headerValue(changePieces, "Referer: "), kChangeTarget);
}

TEST(AccountRequests, NoLineEndFromCookieValuesIntoTheCookieLine) {
    // The reply reader cuts cookie values at a line end; the request is
    // safe on its own too.
    control::Credentials c;
    // Put straight into the credentials, past the reply reader that would have cut them, so the
    // test depends on the request builder alone. One value has CR LF, the other a lone LF.
    c.cookieUID = "u1\r\nX-Injected: 1";
    c.encryptedPassword = "tk\nX-Other: 2";
    const auto pieces = piecesOf(account::changePasswordRequest(c, Settings{}));
    const std::string cookie = headerValue(pieces, "Cookie: ");
    // headerValue has already taken off the line's own CR LF, so a line end found here would have
    // come from a value.
    EXPECT_EQ(cookie.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(cookie.find("UID=u1; MLUID="), std::string::npos);
    // The ticket is the last item on the line, so the six final bytes show that nothing follows
    // "tk".
    EXPECT_EQ(cookie.substr(cookie.size() - 6), "TKT=tk");
}

TEST(AccountRequests, TokenSettingsGoOutAsWritten) {
    Settings settings;
    // These settings have to be given in encoded form already. Encoding them again would turn
    // "N%2Bx" into "N%252Bx" and the "+" in the answers into "%2B".
    settings.snonce = "N%2Bx";
    settings.uid = "FEED";
    settings.mluid = "ML";
    settings.signupRecoveryAnswer = "a+b";
    settings.changeRecoveryAnswer = "c+d";
    Web login(settings);
    login.bot.accountRetrievePassy("bob", "pw");
    EXPECT_NE(joined(login.connectAndSend()).find("&snonce=N%2Bx&"), std::string::npos);
    Web signup(settings);
    signup.bot.accountSignup("bob", "pw");
    const std::string s = joined(signup.connectAndSend());
    // The uid is used in two places: here at the end of the target, and below in the body before
    // "geo".
    EXPECT_NE(s.find("&uid=FEED HTTP/1.1"), std::string::npos);
    EXPECT_NE(s.find("&passwda=a+b&"), std::string::npos);
    EXPECT_NE(s.find("&uid=FEED&geo=us"), std::string::npos);
    Web change(settings);
    // The answer for a password change is a separate setting from the one for sign-up, and the
    // MLUID goes out only in this request's cookie line.
    change.changeThroughTheLogin("bob", "pw", "pw2");
    const std::string c = joined(change.connectAndSend());
    EXPECT_NE(c.find("; MLUID=ML;"), std::string::npos);
    EXPECT_NE(c.find("&passwda=c+d&"), std::string::npos);
}

TEST(AccountRequests, ChatModeWritesNothingOnConnect) {
    Web w;
    // With a passy given, Connect goes straight to the chat server and no web flow is under way. A
    // web request written here would reach a server that does not expect it.
    w.bot.Connect("chat.test", 7000, "bob", "pw", "passy");
    EXPECT_TRUE(w.connectAndSend().empty());
}
