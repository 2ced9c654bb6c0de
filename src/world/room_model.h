// The room model: fed the control's events in the order raised, it keeps
// the room the bot is in and says what each event meant to a bot author.
// It never sends and never reads a clock.
//
// Arrivals and the room listing both raise usrEnterance. They are told
// apart by the inbound unit they came in: a listing raises roomChange and
// then one usrEnterance per occupant from the same unit (the one cmdIn
// announced), while an arrival is a unit of its own. The listing is read
// when as many occupants as its properties count have been seen, or when the
// next unit begins (a listing that held fewer than it announced).
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "parleybot/event.h"
#include "parleybot/world.h"

namespace parleybot::world {

struct EnteredRoom {};  ///< the listing of a new room is read: see RoomModel::room()
struct Arrived { Occupant who; };
struct Departed { Occupant who; };
struct Moved { Occupant who; };  ///< the bot itself too
struct Renamed { Occupant who; };

using Change = std::variant<EnteredRoom, Arrived, Departed, Moved, Renamed, Said>;

class RoomModel {
public:
    /// What `event` meant, in order; most events mean nothing here.
    std::vector<Change> onEvent(const Event& event);

    const Room& room() const { return room_; }
    /// True once a listing has been read, until the bot leaves or logs in again.
    bool inRoom() const { return inRoom_ && !listing_; }
    /// The bot's own SID, from its login.
    const std::optional<Sid>& self() const { return self_; }
    /// The bot as an occupant of its room, when it is listed there.
    const Occupant* me() const { return self_ ? room_.find(*self_) : nullptr; }

private:
    void loggedIn(std::string_view sid);
    void unitBegins(std::vector<Change>& out);
    void listingBegins(const events::roomChange& ev);
    void entered(const Entity& who, std::vector<Change>& out);
    void left(std::string_view sid, std::vector<Change>& out);
    void moved(const events::actMovement& ev, std::vector<Change>& out);
    void renamed(const events::idChange& ev, std::vector<Change>& out);
    void talked(const events::actTalking& ev, std::vector<Change>& out);
    void messaged(const events::usrIM& ev, std::vector<Change>& out);
    void listingRead(std::vector<Change>& out);
    bool isSelf(const Sid& sid) const { return self_ && *self_ == sid; }

    Room room_;
    std::optional<Sid> self_;
    bool inRoom_ = false;
    // While a listing is being read: how many occupants it announced.
    std::optional<std::size_t> listing_;
};

/// A position block in decimal byte notation, count first ("2 1 44 0 200");
/// nullopt unless it holds two coordinates.
std::optional<Position> positionOfNotation(std::string_view xy);
/// The same block as raw bytes (an Entity's XY).
std::optional<Position> positionOfBytes(std::string_view xy);

}  // namespace parleybot::world
