// dispatchCommand: every complete inbound unit, in stream order.
//
// 1. cmdIn with the whole unit, header included.
// 2. Above 200 bytes, the host runs once per byte (one batched yield), as
//    rendering the unit in spaced notation would let it.
// 3. Not logged in (decided now, after the yield): the handshake takes it.
// 4. Logged in: the catalogue's tests and handlers (catalogue.cpp).
#include "inbound/dispatcher.h"

#include "codec/notation.h"
#include "control/handshake.h"
#include "control/reentrancy.h"
#include "inbound/catalogue.h"

namespace parleybot::inbound {

namespace {

// Steps 1 to 3, then `logged` (step 4) runs the catalogue.
template <typename LoggedIn>
void dispatchThen(Session& s, const Io& io, std::string_view command, LoggedIn&& logged) {
    if (!io.raise(events::cmdIn{command})) return;
    if (codec::notationYields(command.size())) {
        codec::yieldAsNotation(io.host, command.size());
        if (io.gate.unitSessionEnded()) return;  // ended from the host's code in that yield
    }
    if (!s.chat.isConnected) {
        control::loginHandshake(s, io, command);
        return;
    }
    logged();
}

}  // namespace

void dispatchWith(Session& s, const Io& io, std::string_view command,
                  std::span<const CatalogueEntry> table, const CatalogueIndex& index) {
    dispatchThen(s, io, command, [&] { runCatalogue(s, io, command, table, index); });
}

void dispatchWith(Session& s, const Io& io, std::string_view command,
                  std::span<const CatalogueEntry> table) {
    dispatchWith(s, io, command, table, CatalogueIndex(table));
}

void dispatchCommand(Session& s, const Io& io, std::string_view command) {
    dispatchThen(s, io, command, [&] { runCatalogue(s, io, command); });
}

}  // namespace parleybot::inbound
