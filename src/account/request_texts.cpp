// The header lines and form bodies of the three web account requests.
#include "account/request_texts.h"

#include "account/form.h"

namespace parleybot::account {

namespace {

// The size is taken in bytes when this is called, so a request must finish its body before it
// builds its header list. Text added to the body afterwards would not be counted.
std::string contentLength(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size());
}

}  // namespace

// Port 80 is the HTTP default and is left off: host "h" gives "h" with port 80 and "h:8080" with
// port 8080.
std::string hostHeaderValue(const std::string& host, std::uint16_t port) {
    return port == 80 ? host : host + ":" + std::to_string(port);
}

// The mode plays no part here: the text depends only on the login name, the password and the
// settings, so every step that logs in sends the same request.
WebRequest loginRequest(const control::Credentials& c, const Settings& settings) {
    const std::string host = hostHeaderValue(settings.registrationHost, settings.webPort);
    // Kept in one string because it is used twice, in the request line and in the Referer, and the
    // two must name the same page.
    const std::string target = "/mps/loginreq?a=a&pname=chat&brand=" + settings.brand +
                               "&select=1&targeturl=" + settings.loginTargetUrl +
                               "&pstr=" + settings.pstr;
    WebRequest r;
    // The name is filtered first and encoded second. The other way round, the filter would see
    // percent escapes instead of the member's own characters.
    r.body = "acctname=" + formValue(filteredAccountName(c.loginName)) +
             "&passwd=" + formValue(c.loginPassword) + "&snonce=" + settings.snonce +
             "&stime=395AFFCE&timeskew=none&crep=none&jerror=none&gofer=Sign+in";
    r.headers = {
        "POST " + target + " HTTP/1.1",
        "Accept: */*",
        "Referer: http://" + host + target,
        "Accept-Language: en-us",
        "Content-Type: application/x-www-form-urlencoded",
        "Accept-Encoding: gzip, deflate",
        "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)",
        "Host: " + host,
        contentLength(r.body),
        "Connection: Keep-Alive",
    };
    return r;
}

WebRequest signupRequest(const control::Credentials& c, const Settings& settings) {
    // Encoded once and written as both passwd and passwd2, so the confirmation field cannot differ
    // from the password.
    const std::string password = formValue(c.loginPassword);
    WebRequest r;
    r.body = "brand=" + settings.brand + "&pname=pfp&acctname=" + formValue(filteredAccountName(c.loginName)) +
             "&passwd=" + password + "&passwd2=" + password +
             "&passwdq=4&passwda=" + settings.signupRecoveryAnswer +
             "&fn=Parleybot BOT&ln=SignUP&addr=Parleybot&zip=12345&email=" +
             settings.signupEmail +
             "&birthmonth=11&birthday=16&birthyear=1982&gender=1&uid=" + settings.uid +
             "&geo=us";
    // The pieces up to " HTTP/1.1" are joined with + into one list entry, the request line. A
    // comma placed between them would split it into two header lines.
    r.headers = {
        "POST /mps/new_validate?a=a&pname=pfp&brand=" + settings.brand +
            "&targeturl=" + settings.signupTargetUrl + "&ml_id=" + settings.signupMlId +
            "&uid=" + settings.uid + " HTTP/1.1",
        "Accept: */*",
        "Accept-Language: en-us",
        "Content-Type: application/x-www-form-urlencoded",
        "Accept-Encoding: gzip, deflate",
        "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows 98)",
        "Host: " + hostHeaderValue(settings.registrationHost, settings.webPort),
        contentLength(r.body),
        "Connection: Keep-Alive",
    };
    return r;
}

// Needs the cookies of the login reply in cookieUID and encryptedPassword, so it belongs after the
// ticket has moved the exchange from changeLogin to changePassword. The nick is form-encoded
// without going through filteredAccountName, unlike the account name in the other two requests.
WebRequest changePasswordRequest(const control::Credentials& c, const Settings& settings) {
    const std::string target = "/private_profile/change_password_val?a=a&pname=pfp&brand=" +
                               settings.brand + "&targeturl=" + settings.changeTargetUrl +
                               "&ml_id=" + settings.changeMlId;
    const std::string newPassword = formValue(c.newPassword);
    WebRequest r;
    // passwd carries the current password; the new one fills both newpasswd and newpasswd2 from a
    // single encoded copy.
    r.body = "passwdq=4&nick=" + formValue(c.loginName) + "&passwd=" + formValue(c.loginPassword) +
             "&newpasswd=" + newPassword + "&newpasswd2=" + newPassword +
             "&passwda=" + settings.changeRecoveryAnswer +
             "&page=change_password&submit2=Change+Your+Password";
    // The cookie values were cut at their first line end when the login reply
    // was read; cutting again keeps a passy given by the host out of the line.
    const std::string cookie = "Cookie: UID=" + std::string(cutAtLineEnd(c.cookieUID)) +
                               "; MLUID=" + settings.mluid +
                               "; " + settings.changeCookieFlags + "; brand=" + settings.brand +
                               "; TKT=" +
                               std::string(cutAtLineEnd(c.encryptedPassword));
    // The two Accept literals have no comma between them, so the language joins them into one
    // header line. The order of the list is the order on the wire, because send writes the entries
    // one after another.
    r.headers = {
        "POST " + target + " HTTP/1.0",
        "Accept: application/vnd.ms-excel, application/msword, application/vnd.ms-powerpoint, "
        "application/x-comet, image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*",
        "Referer: " + target,
        "Accept-Language: en-us",
        "Content-Type: application/x-www-form-urlencoded",
        "Accept-Encoding: gzip, deflate",
        "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; AtHome0102; DigExt)",
        "Host: " + hostHeaderValue(settings.membersHost, settings.webPort),
        contentLength(r.body),
        "Proxy-Connection: Keep-Alive",
        "Pragma: no-cache",
        cookie,
    };
    return r;
}

}  // namespace parleybot::account
