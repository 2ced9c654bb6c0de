// The login handshake. Until the session is logged in, the dispatcher hands
// every inbound unit here. The server speaks first; each of its four replies
// is recognised by the unit's first byte alone (whatever came before) and
// answered:
//
//   129  key      -> store the four key bytes, send the 9-byte answer
//   130  ready    -> send the login (account form, or guest form for "guest")
//   131  welcome  -> take our SID and the server's spelling of our name;
//                    a zero SID means the passy was refused
//   132  identify -> send the identity, mark the session logged in
//
// Any other first byte (the single byte 128 included) is ignored. A value
// that does not fit its field fails the step before its frame is sent.
#include "control/handshake.h"

#include "codec/composer.h"
#include "codec/reader.h"
#include "codec/sid.h"
#include "control/fixed_texts.h"
#include "control/framing_out.h"
#include "control/login_limits.h"
#include "parleybot/errors.h"

namespace parleybot::control {

namespace {

using namespace texts;

// Payload positions, counted from 1 at the first header byte.
constexpr std::size_t kKeyAt = 6;        // kind 129: four key bytes
constexpr std::size_t kSidAt = 11;       // kind 131: our SID
constexpr std::size_t kNameAt = 15;      // kind 131: our name, 16-bit length first

void requireAtMost(std::size_t size, std::size_t limit, const char* what) {
    if (size > limit) {
        throw InvalidArgument(std::string("login: ") + what + " is too long (" +
                              std::to_string(size) + " bytes)");
    }
}

void answerKey(Session& s, const Io& io, const codec::Reader& unit) {
    if (!io.setStatus(s, kHandShaking)) return;
    s.chat.serverKey = unit.sidText(kKeyAt);
    codec::Command answer;
    answer.bytes({0, 0, 0, 0, 3, 0, 1, 1, 0});
    (void)sendFrame(s.chat, io, answer.take());
}

void sendLogin(Session& s, const Io& io) {
    if (!io.setStatus(s, kSendingLogin)) return;
    const bool guest = s.credentials.encryptedPassword == kGuestPassy;
    requireAtMost(s.credentials.loginName.size(), kMaxLoginName, "the login name");
    if (!guest) {
        requireAtMost(s.credentials.encryptedPassword.size(), kMaxPassy, "the password");
        if (s.profile.userType < 0 || s.profile.userType > 255) {
            throw InvalidArgument("login: user type " + std::to_string(s.profile.userType) +
                                  " is not a byte");
        }
    }
    codec::Command login;
    login.bytes({0, 11, 0, 0, 0, 0})
        .byte(static_cast<std::uint8_t>(s.credentials.loginName.size()))
        .textViaNotation(s.credentials.loginName, io.host);
    if (guest) {
        login.bytes({1, 1, 1, 0, 0, 0, 2, 0, 0});
    } else {
        const auto p = static_cast<std::uint8_t>(s.credentials.encryptedPassword.size());
        login.bytes({2, 1, static_cast<std::uint8_t>(s.profile.userType)})
            .bytes({0, 0, 0, static_cast<std::uint8_t>(p + 2), 0, p})
            .textViaNotation(s.credentials.encryptedPassword, io.host);
    }
    (void)sendFrame(s.chat, io, login.take());
}


void takeWelcome(Session& s, const Io& io, const codec::Reader& unit) {
    s.credentials.loginName = unit.text(kNameAt).text;
    // Fewer than nine payload bytes hold no SID: the step fails here, with
    // the name already replaced.
    s.chat.sidMine = codec::sidSet(unit.bytes(kSidAt, 4));
    if (s.chat.sidMine != sidNo{}) return;
    // COMPAT: a refused login leaves the connection open; the program hears
    // the status and the outcome notice and decides (held by
    // Handshake.ZeroSidIsAFailedLoginUntilTheServerGoesOn).
    if (!io.setStatus(s, kLoginFailed)) return;
    const std::string name = s.credentials.loginName, sid = codec::sidText(s.chat.sidMine);
    (void)io.raise(Event{LoginOutcome{false, sid, name}});
}

void sendIdentity(Session& s, const Io& io) {
    if (!io.setStatus(s, kSettingIdentity)) return;
    for (const std::string* text :
         {&s.credentials.loginName, &s.profile.avData, &s.profile.idName, &s.profile.idLocation,
          &s.profile.idEmail, &s.profile.clientVersion}) {
        requireAtMost(text->size(), kMaxIdentityText, "an identity text");
    }
    codec::Command identity;
    identity.bytes({0, 13, 0, 0, 0, 1})
        .lp16ViaNotation(s.credentials.loginName, io.host)
        .bytes({1, 1, 0, 0})
        .lp16ViaNotation(s.profile.avData, io.host)
        .bytes({0, 0})
        .lp16ViaNotation(s.profile.idName, io.host)
        .lp16ViaNotation(s.profile.idLocation, io.host)
        .lp16ViaNotation(s.profile.idEmail, io.host)
        .lp16ViaNotation(s.profile.clientVersion, io.host)
        // The key's notation text between seams: an empty key is one zero byte.
        .notation(s.chat.serverKey)
        .bytes({0, 0, 0, 0, 0, 0, 0, 0});
    // A Disconnect, Connect or account method of the host while the texts
    // and the frame yield ends this unit there (control/reentrancy.h): an
    // ended session is never reported logged in.
    if (!sendFrame(s.chat, io, identity.take())) return;

    s.chat.isConnected = true;
    if (!io.setStatus(s, kConnectedToServer)) return;
    // Copies: the host's handler may call Connect, which replaces the members.
    const std::string name = s.credentials.loginName, password = s.credentials.loginPassword,
                      passy = s.credentials.encryptedPassword, sid = codec::sidText(s.chat.sidMine);
    if (!io.raise(events::Connected{name, password, passy, sid})) return;
    (void)io.raise(Event{LoginOutcome{true, sid, name}});
}

}  // namespace

void loginHandshake(Session& s, const Io& io, std::string_view unit) {
    if (unit.empty()) return;
    const codec::Reader reader(unit);
    switch (static_cast<std::uint8_t>(unit[0])) {
        case 129: answerKey(s, io, reader); break;
        case 130: sendLogin(s, io); break;
        case 131: takeWelcome(s, io, reader); break;
        case 132: sendIdentity(s, io); break;
        default: break;
    }
}

}  // namespace parleybot::control
