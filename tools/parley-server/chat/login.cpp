// The login exchange, from the server's side.
//
// The server speaks first with kind 129 and a 4-byte key. The client answers
// with 9 fixed bytes; the server asks for the login with kind 130. The login
// frame (0 11 0 0 0 0, a one-byte name length and the name, then either the
// guest tail 1 1 1 0 0 0 2 0 0 or 2 1 userType 0 0 0 P+2 0 P and the passy)
// is checked against the account store: a good one gets kind 131 with a
// fresh SID and the name in the server's spelling, then kind 132; a wrong
// passy gets kind 131 with a zero SID and nothing more. After 132 the client
// sends its identity (0 13 ...), which completes the login.
//
// Guests are accepted under any name that is not a registered account's, so
// nobody can take over an account's name (and its messages) by logging in
// as a guest under it.
#include <string>

#include "chat/features.h"
#include "chat/handlers.h"

namespace parley::server::chat {

namespace {

constexpr std::uint8_t kKey = 129, kAskLogin = 130, kLoginReply = 131, kLoginDone = 132;

struct LoginFrame {
    bool ok = false;
    bool guest = false;
    std::string name;
    std::string passy;
    std::uint8_t userType = 0;
};

LoginFrame parseLogin(std::string_view payload) {
    LoginFrame f;
    Cursor in(payload);
    if (in.take(6) != bytes({0, 11, 0, 0, 0, 0})) return f;
    f.name = std::string(in.take(in.u8()));
    std::string_view tail = payload.substr(std::min(payload.size(), in.pos()));
    if (tail == bytes({1, 1, 1, 0, 0, 0, 2, 0, 0})) {
        f.guest = true;
        f.ok = in.ok() && !f.name.empty();
        return f;
    }
    if (in.u8() != 2 || in.u8() != 1) return f;
    f.userType = in.u8();
    in.take(4);  // 0 0 0 P+2
    f.passy = std::string(in.lp16());
    f.ok = in.ok() && !f.name.empty();
    return f;
}

void refuse(World& w, Client& c, std::string_view name) {
    c.stage = LoginStage::refused;
    ++w.logins.refused;
    w.tell(&WorldWatcher::loginRefused, name);
    std::string payload = bytes({0, 11, 0, 0, 0}) + Sid{}.bytes() + lp16(name);
    w.outbox.push_back({c.id, serverFrame(kLoginReply, payload)});
}

void onLogin(World& w, Client& c, std::string_view payload) {
    LoginFrame f = parseLogin(payload);
    if (!f.ok) {
        refuse(w, c, f.name);
        return;
    }
    if (f.guest) {
        if (w.accounts().find(f.name)) {
            refuse(w, c, f.name);
            return;
        }
        c.name = f.name;
    } else {
        auto account = w.accounts().checkPassy(f.name, f.passy);
        if (!account) {
            refuse(w, c, f.name);
            return;
        }
        c.name = account->name;
    }
    if (!w.giveSid(c, World::SidSpace::client)) {  // the server is full
        refuse(w, c, f.name);
        return;
    }
    c.guest = f.guest;
    c.userType = f.userType;
    c.stage = LoginStage::identityAsked;
    std::string payload131 = bytes({0, 11, 0, 0, 0}) + c.sid.bytes() + lp16(c.name);
    w.outbox.push_back({c.id, serverFrame(kLoginReply, payload131) + serverFrame(kLoginDone, {})});
}

void onIdentity(World& w, Client& c, std::string_view payload) {
    Cursor in(payload);
    if (in.take(6) != bytes({0, 13, 0, 0, 0, 1})) return;
    in.lp16();   // the login name again
    in.take(4);  // 1 1 0 0
    std::string avatar(in.lp16());
    in.take(2);
    std::string name(in.lp16()), location(in.lp16()), email(in.lp16()), version(in.lp16());
    // Whatever of it could be read is kept; the login completes either way,
    // as the client counts itself logged in once it has sent this.
    c.avatar = std::move(avatar);
    c.idName = std::move(name);
    c.idLocation = std::move(location);
    c.idEmail = std::move(email);
    c.clientVersion = std::move(version);
    w.completeLogin(c);
    for (ClientHook hook : loginHooks()) hook(w, c);
}

}  // namespace

std::string serverKeyFrame(const std::string& key) { return serverFrame(kKey, key); }

void loginUnit(World& w, Client& c, std::string_view unit) {
    std::string_view payload = unit.substr(5);
    switch (c.stage) {
        case LoginStage::keySent:
            c.stage = LoginStage::loginAsked;
            w.outbox.push_back({c.id, serverFrame(kAskLogin, {})});
            break;
        case LoginStage::loginAsked:
            onLogin(w, c, payload);
            break;
        case LoginStage::identityAsked:
            onIdentity(w, c, payload);
            break;
        case LoginStage::refused:
        case LoginStage::ready:
            break;
    }
}

}  // namespace parley::server::chat
