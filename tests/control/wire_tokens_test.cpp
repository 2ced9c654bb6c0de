// The fixed tokens of the wire texts (the client identification of the chat
// login, the brand, pstr, ml_id and cookie tokens of the web requests) come
// from Settings: the defaults give exactly the lines the servers expect, and
// a changed value lands where it belongs and nowhere else.
#include <gtest/gtest.h>

#include "account/requests.h"
#include "control/handshake.h"
#include "control_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

enum class Flow { login, signup, change, identity };

// The pieces the control sends for one flow, as the socket sees them.
std::vector<std::string> sentBy(Flow flow, const Settings& settings) {
    // A new rig for each call, so the pieces of one flow or one set of settings cannot mix with
    // those of another.
    BotRig<> rig(settings);
    switch (flow) {
        case Flow::login:
            rig.bot.accountRetrievePassy("bob", "pw");
            break;
        case Flow::signup:
            rig.bot.accountSignup("bob", "pw");
            break;
        case Flow::change:
            // The first step's login reply gives the cookie and the ticket.
            rig.bot.accountchangePassword("bob", "pw", "pw2");
            rig.socket.completeConnect();
            // The cookie domain is taken from the same settings as the rig, so the reply matches
            // what the control was configured with. This reply moves the flow on to its second
            // connection, which the completeConnect() after the switch completes.
            rig.socket.arrive("Set-Cookie: UID=U1; path=/;  domain=" + settings.cookieDomain +
                              ";  expires=x\r\nSet-Cookie: TKT=T1; path=/;\r\n");
            // Drops the pieces of the login request, so that index 0 is the request line of the
            // password change itself.
            rig.socket.sent.clear();
            break;
        case Flow::identity: {
            rig.bot.Connect("chat.test", 7000, "bob", "pw", "passy", "", "", "", "Ignored 1.0");
            rig.socket.completeConnect();
            // The handshake is driven by hand with two frames, 129 and then 132. What the first
            // one causes to be sent is cleared, which leaves the answer to 132 as the first piece.
            control::loginHandshake(rig.components(), rig.io(), frameOf(129, bytesOf({10, 20, 30, 40})));
            rig.socket.sent.clear();
            control::loginHandshake(rig.components(), rig.io(), frameOf(132, ""));
            // The identification is the last text, before the four-byte key
            // and eight zero bytes.
            const std::string& frame = rig.socket.sent.at(0);
            // Two bytes of length stand before the text. The default version has 36 characters, so
            // 38 bytes are cut out, starting 50 bytes before the end of the frame.
            const std::size_t length = settings.clientVersion.size() + 2;
            return {frame.substr(frame.size() - 12 - length, length)};
        }
    }
    rig.socket.completeConnect();
    return rig.socket.sent;
}

// Each value is different from the others and from its default, so a token that lands in the wrong
// place shows up in the comparison.
Settings changedTokens() {
    Settings s;
    s.clientVersion = "Other Client 9.1";
    s.brand = "BRAND";
    s.pstr = "Some+Pstr";
    s.signupMlId = "SIGNUP-ML";
    s.changeMlId = "CHANGE-ML";
    s.changeCookieFlags = "popup=off; xy=no";
    return s;
}

}  // namespace

TEST(WireTokens, DefaultsGiveTheLinesAndEachSettingReachesItsPlace) {
    // The login target is sent twice, in the request line and in the Referer, so both rows are
    // built from this one string. The same holds for the change target below.
    const std::string login =
        "/mps/loginreq?a=a&pname=chat&brand=parley&select=1&targeturl="
        "http%3A%2F%2Fchat.parleychat.example%2Flogin&pstr=Parley+Chat";
    const std::string loginChanged =
        "/mps/loginreq?a=a&pname=chat&brand=BRAND&select=1&targeturl="
        "http%3A%2F%2Fchat.parleychat.example%2Flogin&pstr=Some+Pstr";
    const std::string change =
        "/private_profile/change_password_val?a=a&pname=pfp&brand=parley&targeturl="
        "http://members.parleychat.example/profile&ml_id=link:prly:1008:i:";
    const std::string changeChanged =
        "/private_profile/change_password_val?a=a&pname=pfp&brand=BRAND&targeturl="
        "http://members.parleychat.example/profile&ml_id=CHANGE-ML";
    // The part of the body after the brand. It is the same for both settings, because the brand is
    // the one changed token that the sign-up body contains.
    const std::string signupBody =
        "&pname=pfp&acctname=bob&passwd=pw&passwd2=pw&passwdq=4&passwda=gadget"
        "&fn=Parleybot BOT&ln=SignUP&addr=Parleybot&zip=12345&email=bots@parleychat.example"
        "&birthmonth=11&birthday=16&birthyear=1982&gender=1&uid=A07C31E4B96D20F5&geo=us";
    struct Case {
        const char* what;
        Flow flow;
        // Index into the pieces as they were sent, where a header line or the body is one piece. A
        // header added or removed ahead of a piece shifts its index.
        std::size_t piece;
        std::string byDefault;
        std::string changed;  // with every token of changedTokens()
    } cases[] = {
        {"login request line", Flow::login, 0, "POST " + login + " HTTP/1.1\r\n",
         "POST " + loginChanged + " HTTP/1.1\r\n"},
        {"login Referer", Flow::login, 2,
         "Referer: http://registration.parleychat.example" + login + "\r\n",
         "Referer: http://registration.parleychat.example" + loginChanged + "\r\n"},
        {"sign-up request line", Flow::signup, 0,
         "POST /mps/new_validate?a=a&pname=pfp&brand=parley&targeturl="
         "http://chat.parleychat.example/welcome&ml_id=link:prly:1008:a:&uid=A07C31E4B96D20F5"
         " HTTP/1.1\r\n",
         "POST /mps/new_validate?a=a&pname=pfp&brand=BRAND&targeturl="
         "http://chat.parleychat.example/welcome&ml_id=SIGNUP-ML&uid=A07C31E4B96D20F5"
         " HTTP/1.1\r\n"},
        {"sign-up body", Flow::signup, 10, "brand=parley" + signupBody, "brand=BRAND" + signupBody},
        {"password-change request line", Flow::change, 0, "POST " + change + " HTTP/1.0\r\n",
         "POST " + changeChanged + " HTTP/1.0\r\n"},
        {"password-change Referer", Flow::change, 2, "Referer: " + change + "\r\n",
         "Referer: " + changeChanged + "\r\n"},
        {"password-change cookie", Flow::change, 11,
         "Cookie: UID=U1; MLUID=Rt4Vn8QbLe0Ks7JmPa2UdX; mesp_popup=y2k%3Dyes%26regpop%3Dno; "
         "pc=yes; brand=parley; TKT=T1\r\n",
         "Cookie: UID=U1; MLUID=Rt4Vn8QbLe0Ks7JmPa2UdX; popup=off; xy=no; brand=BRAND; "
         "TKT=T1\r\n"},
        {"client identification", Flow::identity, 0,
         std::string("\0\x24", 2) + "Parley Chat Version 3.0,branding:Par",
         std::string("\0\x10", 2) + "Other Client 9.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto byDefault = sentBy(c.flow, Settings{});
        // Guards the indexing below: a flow that sent too few pieces fails here and does not read
        // past the end of the vector.
        ASSERT_GT(byDefault.size(), c.piece);
        EXPECT_EQ(byDefault[c.piece], c.byDefault);
        const auto changed = sentBy(c.flow, changedTokens());
        ASSERT_GT(changed.size(), c.piece);
        EXPECT_EQ(changed[c.piece], c.changed);
    }
}
