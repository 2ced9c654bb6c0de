// A request the host protocol cannot carry out, with the error type its reply
// names: "bad-request" (not JSON, unknown call, wrong argument shape),
// "invalid-argument" (a value that does not fit, such as a character above
// U+00FF in a byte string) or "overflow" (a number beyond its field's range).
#pragma once

#include <stdexcept>
#include <string>

namespace parleybot::cli {

class RequestError : public std::runtime_error {
public:
    RequestError(std::string type, const std::string& message)
        : std::runtime_error(message), type_(std::move(type)) {}
    const std::string& type() const { return type_; }

    static RequestError bad(const std::string& m) { return {"bad-request", m}; }
    static RequestError invalid(const std::string& m) { return {"invalid-argument", m}; }
    static RequestError overflow(const std::string& m) { return {"overflow", m}; }

private:
    std::string type_;
};

}  // namespace parleybot::cli
