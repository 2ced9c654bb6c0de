// The control's own fixed texts, each written once: the statuses it reports
// (the `status` property, spelled as the control has always spelled them)
// and the tokens more than one wing compares against.
#pragma once

#include <string_view>

namespace parleybot::texts {

// Chat connection and login.
inline constexpr std::string_view kWaitingForServer = "Waiting for Server reply";
inline constexpr std::string_view kSocketClosed = "Socket Closed";
inline constexpr std::string_view kHandShaking = "Hand Shaking Server";
inline constexpr std::string_view kSendingLogin = "Sending Username and password";
inline constexpr std::string_view kLoginFailed = "Login Failed.. Encrypted Password incorrect";
inline constexpr std::string_view kSettingIdentity = "Setting user identity";
inline constexpr std::string_view kConnectedToServer = "Connected to server";

// The web account service.
inline constexpr std::string_view kRetrievingPassy = "Retreiving Passy";
inline constexpr std::string_view kSigningUp = "Signing up User";
inline constexpr std::string_view kReceivingAccount = "Recieving Account details";
inline constexpr std::string_view kChangingPassword = "Changing Password";
inline constexpr std::string_view kIncorrectPassword = "Incorrect password! Please try again.";

// The passy of a guest login: Connect sets it, the handshake recognises it.
inline constexpr std::string_view kGuestPassy = "guest";

}  // namespace parleybot::texts
