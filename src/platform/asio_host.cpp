// The Asio host: a yield runs nothing (asio.h says why).
#include <iostream>

#include <asio.hpp>

#include "parleybot/asio.h"

namespace parleybot {

AsioHost::AsioHost(asio::io_context& io) : io_(io) {}

void AsioHost::yieldToHost(std::size_t times) { yields_ += times; }

void AsioHost::showMessage(std::string_view text) {
    if (onMessage) {
        onMessage(text);
    } else {
        std::cerr << "[message] " << text << '\n';
    }
}

void AsioHost::diagnostic(std::string_view what) {
    if (onDiagnostic) {
        onDiagnostic(what);
    } else {
        std::cerr << "[diagnostic] " << what << '\n';
    }
}

}  // namespace parleybot
