// Keeps secrets out of a recording: the given passwords, passies and proxy
// password, raw and form-encoded, wherever they appear; the value of every
// ticket ("TKT=", the passy a web login answers with, and the cookie that
// sends it back), which is then known as a secret too; and the passy field of
// the login frame, whose length fields are rewritten for the placeholder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace parleybot::record {

/// What the recording holds where a secret was.
inline constexpr std::string_view kSecretPlaceholder = "PARLEYBOT-SECRET";

class SecretScrubber {
public:
    /// An empty secret is ignored.
    void add(std::string_view secret);
    /// The bytes with every known secret, in each of its forms, and every
    /// ticket's value replaced.
    std::string scrub(std::string_view bytes);
    /// A chat frame: a login frame's passy becomes the placeholder; then scrub().
    std::string scrubFrame(std::string_view frame);

private:
    void replaceTickets(std::string& bytes);
    std::vector<std::string> forms_;  // every secret, raw and form-encoded
};

/// The chat login frame's layout: whether `frame` is one, and where its
/// passy lies (a guest login has none: npos).
struct LoginFrameLayout {
    bool isLogin = false;
    std::size_t passyAt = std::string_view::npos;
};
LoginFrameLayout loginFrameLayout(std::string_view frame);

}  // namespace parleybot::record
