/*
 * Replaces secrets with kSecretPlaceholder in bytes bound for a recording. The scrubber's list of
 * known secrets grows as it works: add() takes those given to it, replaceTickets() those it finds
 * behind "TKT=", and scrubFrame() the passy of a login frame. A secret is therefore replaced from
 * the moment it is learned, not in output returned earlier.
 */
#include "record/secret_scrub.h"

#include <algorithm>

#include "account/form.h"

namespace parleybot::record {

namespace {

constexpr std::size_t kHeaderSize = 5;
constexpr unsigned char kLoginCode = 11;
constexpr unsigned char kAccountForm = 2;
constexpr std::string_view kTicket = "TKT=";
// Where a ticket's value ends in a reply, a cookie or a form.
constexpr std::string_view kTicketEnds = ";&\"'<> \t\r\n";

// The search resumes behind the placeholder; a secret that occurs inside the placeholder would
// otherwise be found again forever. An empty string must not get here, which add() ensures.
void replaceAll(std::string& bytes, std::string_view what) {
    for (std::size_t at = bytes.find(what); at != std::string::npos;
         at = bytes.find(what, at + kSecretPlaceholder.size())) {
        bytes.replace(at, what.size(), kSecretPlaceholder);
    }
}

unsigned char byteAt(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

// A length of 300 is 0x00012C and is stored as 00 01 2C. The frame must already have its five
// header bytes.
void putLength24(std::string& frame, std::size_t length) {
    frame[2] = static_cast<char>((length >> 16) & 0xFF);
    frame[3] = static_cast<char>((length >> 8) & 0xFF);
    frame[4] = static_cast<char>(length & 0xFF);
}

}  // namespace

// A login frame: header, 0 11 0 0 0 0, the name with a length byte, then for
// an account 2 1 [user type] 0 0 0 [p+2] 0 [p] and the passy of p bytes.
LoginFrameLayout loginFrameLayout(std::string_view frame) {
    LoginFrameLayout layout;
    if (frame.size() < kHeaderSize + 7 || byteAt(frame, 5) != 0 || byteAt(frame, 6) != kLoginCode) return layout;
    layout.isLogin = true;
    // With a 3-byte name, nameEnd is 5 + 7 + 3 = 15 and the passy starts at 24.
    const std::size_t nameEnd = kHeaderSize + 7 + byteAt(frame, kHeaderSize + 6);
    if (frame.size() >= nameEnd + 9 && byteAt(frame, nameEnd) == kAccountForm) layout.passyAt = nameEnd + 9;
    return layout;
}

void SecretScrubber::add(std::string_view secret) {
    if (secret.empty()) return;
    // Kept both as given and as account::formValue() writes it; when the two are equal, one entry
    // remains.
    for (std::string form : {std::string(secret), account::formValue(secret)}) {
        if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(std::move(form));
    }
    // The longest first, so a secret inside another is not replaced piecemeal.
    std::sort(forms_.begin(), forms_.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

void SecretScrubber::replaceTickets(std::string& bytes) {
    for (std::size_t at = bytes.find(kTicket); at != std::string::npos; at = bytes.find(kTicket, at + 1)) {
        const std::size_t valueAt = at + kTicket.size();
        std::size_t end = bytes.find_first_of(kTicketEnds, valueAt);
        if (end == std::string::npos) end = bytes.size();
        const std::string value = bytes.substr(valueAt, end - valueAt);
        if (value.empty() || value == kSecretPlaceholder) continue;
        // Remembered, so the same ticket is also replaced where no "TKT=" stands before it.
        add(value);
        bytes.replace(valueAt, value.size(), kSecretPlaceholder);
    }
}

std::string SecretScrubber::scrub(std::string_view bytes) {
    std::string clean(bytes);
    // Must precede the loop, since it can add to forms_, which the loop walks through.
    replaceTickets(clean);
    for (const auto& form : forms_) replaceAll(clean, form);
    return clean;
}

std::string SecretScrubber::scrubFrame(std::string_view frame) {
    const auto layout = loginFrameLayout(frame);
    if (layout.passyAt == std::string_view::npos || layout.passyAt > frame.size()) return scrub(frame);
    // Everything from passyAt to the end of the frame counts as the passy.
    add(frame.substr(layout.passyAt));
    std::string login(frame.substr(0, layout.passyAt));
    login += kSecretPlaceholder;
    const auto p = kSecretPlaceholder.size();
    // The three lengths are rewritten so that the frame still parses: a placeholder of 8 bytes
    // would store 10 and 8 here, and the header gets the new total.
    login[layout.passyAt - 3] = static_cast<char>(p + 2);
    login[layout.passyAt - 1] = static_cast<char>(p);
    putLength24(login, login.size() - kHeaderSize);
    return scrub(login);
}

}  // namespace parleybot::record
