// The published records. Field names, order and widths are those of the
// published type library: Integer = int16_t, Long = int32_t, String = a byte
// string held in std::string (one char per byte).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace parleybot {

// A SID: four bytes in wire order, each held as a 16-bit integer.
struct sidNo {
    std::int16_t SidNo1 = 0;
    std::int16_t SidNo2 = 0;
    std::int16_t SidNo3 = 0;
    std::int16_t SidNo4 = 0;
    friend bool operator==(const sidNo&, const sidNo&) = default;
};

// One buddy-list entry: the name in lower case and the SID text.
struct userRef {
    std::string userName;
    std::string userSID;
    friend bool operator==(const userRef&, const userRef&) = default;
};

struct groupParam {
    std::int16_t refNum = 0;
    std::string value;
    friend bool operator==(const groupParam&, const groupParam&) = default;
};

struct Group {
    ::parleybot::sidNo sidNo;
    ::parleybot::sidNo parentSid;
    std::array<groupParam, 50> paramenters{};
    std::string groupName;
    std::int32_t groupSize = 0;
    std::int16_t groupResponse = 0;  // -1 true, 0 false
    std::int16_t groupType = 0;
    std::int16_t avnum = 0;
    friend bool operator==(const Group&, const Group&) = default;
};

// Published with the type library; no operation fills or reads it.
struct User {
    ::parleybot::sidNo sidNo;
    ::parleybot::sidNo parentSid;
    std::string Nick;
    std::string name;
    std::string Location;
    std::string Email;
    std::string Version;
    std::string IP;
    friend bool operator==(const User&, const User&) = default;
};

// Published with the type library; no operation fills or reads it.
struct roomList {
    std::vector<User> people;
    std::vector<Group> groups;
    friend bool operator==(const roomList&, const roomList&) = default;
};

// One room occupant as decoded by Getuser.
struct Entity {
    std::string Fullstring;
    std::string type;  // two raw bytes: kind (1 user, 2 group), then one more
    ::parleybot::sidNo sID;
    std::string XY;
    std::string name;
    std::string avnum;
    std::string param;
    std::int32_t grpsize = 0;
    std::int16_t grptype = 0;
    std::int16_t grpkids = 0;
    std::string grpkidstring;
    std::string grpowner;
    std::string idNick;
    std::string idLoc;
    std::string idEmail;
    std::string idversion;
    std::string idIP;
    std::string endCode;
    friend bool operator==(const Entity&, const Entity&) = default;
};

// One user or group found by a search; SIDs and type bytes in text form.
struct LocatedUser {
    std::string sID;
    std::string type;
    std::string name;
    std::string XY;
    std::string idNick;
    std::string idLoc;
    std::string idEmail;
    std::string idIP;
    std::string Params;
    std::int16_t groupSize = 0;
    std::int16_t groupKids = 0;
    std::string groupKidstring;
    std::string groupParentsID;
    std::string roomURL;
    std::string roomName;
    std::string roomType;
    std::int16_t roomNum = 0;
    std::string parentSid;
    std::string parentName;
    std::string parentType;
    bool InObs = false;
    std::string Fullstring;
    friend bool operator==(const LocatedUser&, const LocatedUser&) = default;
};

}  // namespace parleybot
