#include "record/secret_scrub.h"

#include <gtest/gtest.h>

#include "record/byte_text.h"
#include "record/wire_names.h"

namespace parleybot::record {
namespace {

// A login frame as the control sends it: header, 0 11 0 0 0 0, the name,
// and for an account 2 1 [type] 0 0 0 [p+2] 0 [p] and the passy.
std::string loginFrame(const std::string& name, const std::string& passy) {
    std::string payload = {0, 11, 0, 0, 0, 0, static_cast<char>(name.size())};
    payload += name;
    payload += {2, 1, 0, 0, 0, 0, static_cast<char>(passy.size() + 2), 0, static_cast<char>(passy.size())};
    payload += passy;
    std::string frame = {static_cast<char>(129), 0, 0, 0, static_cast<char>(payload.size())};
    return frame + payload;
}

TEST(SecretScrub, EveryFormOfEverySecretIsReplaced) {
    SecretScrubber scrubber;
    scrubber.add("tea & cake");
    scrubber.add("");  // ignored, or it would match everywhere
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"raw tea & cake here", "raw PARLEYBOT-SECRET here"},
        {"acctname=x&passwd=tea+%26+cake&snonce=1", "acctname=x&passwd=PARLEYBOT-SECRET&snonce=1"},
        {"twice: tea & cake tea & cake", "twice: PARLEYBOT-SECRET PARLEYBOT-SECRET"},
        {"Set-Cookie: TKT=0529B061; path=/", "Set-Cookie: TKT=PARLEYBOT-SECRET; path=/"},
        {"Cookie: UID=U1; MLUID=2; brand=b; TKT=0529B061", "Cookie: UID=U1; MLUID=2; brand=b; TKT=PARLEYBOT-SECRET"},
        {"nothing secret", "nothing secret"},
    };
    for (const auto& c : cases) EXPECT_EQ(scrubber.scrub(c.in), c.out) << c.in;
    // A ticket's value is a secret from then on, wherever it appears.
    EXPECT_EQ(scrubber.scrub("the passy 0529B061 again"), "the passy PARLEYBOT-SECRET again");
}

TEST(SecretScrub, TheLoginFramesPassyIsReplacedAndItsLengthsFollow) {
    SecretScrubber scrubber;
    const auto scrubbed = scrubber.scrubFrame(loginFrame("Carol", "0529B061"));
    EXPECT_EQ(scrubbed, loginFrame("Carol", std::string(kSecretPlaceholder)));
    // The passy, once seen in a login, is replaced elsewhere too.
    EXPECT_EQ(scrubber.scrub("0529B061"), kSecretPlaceholder);

    std::string guest = loginFrame("guest", "");
    guest.resize(guest.size() - 9);  // the guest form has no passy fields
    guest += {1, 1, 1, 0, 0, 0, 2, 0, 0};
    EXPECT_EQ(scrubber.scrubFrame(guest), guest);
    EXPECT_EQ(loginFrameLayout(guest).passyAt, std::string_view::npos);
}

TEST(WireNames, AnOutboundFrameIsNamedByItsCodes) {
    const auto inRoom = [](unsigned char sub) {
        std::string f(16, '\0');
        f[6] = 15;
        f[15] = static_cast<char>(sub);
        return f;
    };
    std::string direct(12, '\0');
    direct[6] = 10;
    EXPECT_EQ(commandName(inRoom(17)), "actTalk");
    EXPECT_EQ(commandName(inRoom(6)), "actEnterRoom|actExitRoom|actCloak|grpJoin");
    EXPECT_EQ(commandName(direct), "idSearchforuser");
    EXPECT_EQ(commandName(loginFrame("Carol", "x")), "login");
}

TEST(ByteText, EveryByteRoundTripsAndWiderCharactersAreRefused) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(bytesFromUtf8(utf8FromBytes(all)), all);
    EXPECT_EQ(bytesFromUtf8("\xc4\x80"), std::nullopt);  // U+0100
    EXPECT_EQ(bytesFromUtf8("\xc3"), std::nullopt);
}

}  // namespace
}  // namespace parleybot::record
