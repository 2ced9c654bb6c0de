// The SIDs of what a room listing lists: clients and crowd members.
//
// A listing's body starts with the first occupant's entity (kind, type byte,
// SID, position block, ...), and the control reads the room's name out of
// those bytes: the text at the body's byte 4, whose 16-bit length is the
// SID's middle two bytes. Listed SIDs are therefore X 0 0 Y (X from 1 to 255,
// Y any byte), so that text is empty however many SIDs the server has given
// out. Every other SID the server makes has a non-zero middle, so the two
// kinds never meet.
//
// Fresh SIDs come first, in order (1 0 0 0, 1 0 0 1, ...); once all 65,280
// have been given out, released ones come back, the longest released first,
// so a SID is reused as late as it can be.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "chat/bytes.h"

namespace parley::server::chat {

class ListedSidPool {
public:
    // nullopt when every listed SID is in use (65,280 clients and crowd
    // members present at once).
    std::optional<Sid> take();
    // Gives a SID from take() back; others are ignored.
    void release(const Sid& sid);

    static bool isListed(const Sid& sid) { return sid.b[0] != 0 && sid.b[1] == 0 && sid.b[2] == 0; }

private:
    static constexpr std::uint32_t kFirst = 0x100;  // X = 1, Y = 0
    static constexpr std::uint32_t kEnd = 0x10000;  // past X = 255, Y = 255
    std::uint32_t next_ = kFirst;
    std::deque<std::uint16_t> released_;
};

}  // namespace parley::server::chat
