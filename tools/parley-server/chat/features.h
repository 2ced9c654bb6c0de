// The command table of the reference chat server: which handler answers
// which client command. The rows live in features.cpp; see its rules there.
#pragma once

#include <cstdint>
#include <span>

#include "chat/world.h"

namespace parley::server::chat {

struct Feature {
    std::uint16_t code;   // the command code, payload bytes 0-1
    int subCode;          // for in-room commands (code 15) the sub-code; -1 otherwise
    Handler handler;
    const char* what;     // for diagnostics
};

std::span<const Feature> commandTable();
// The handler of a command, or nullptr when no row matches.
Handler handlerFor(std::uint16_t code, int subCode);

// Run after a client completes its login, and after it has gone (its room
// departure already announced), in table order.
std::span<const ClientHook> loginHooks();
std::span<const ClientHook> logoutHooks();

// Builds and queues a server advert.
AdvertHandler advertHandler();

}  // namespace parley::server::chat
