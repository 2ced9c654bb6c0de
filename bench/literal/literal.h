// A literal reading of the wire rules, used only as a yardstick for the
// public benchmarks: every step done the plain way they are written down
// (decimal text notation for every field, the receive buffer re-joined and
// re-cut on every frame, a fresh string for every value). Nothing here is
// meant to be fast; it must only agree, byte for byte, with what the control
// decodes and sends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace literal {

using Bytes = std::string;

// The notation codecs.
std::string signedDecimal(int value);
std::string asctoHex(std::string_view bytes, const std::function<void()>& yield = {});
Bytes vpdata(std::string_view notation);
int base10(std::string_view bytes);
std::string base256(int n);
std::string sidText(std::string_view fourBytes);
Bytes lp16(std::string_view text);

// "n bytes at p", p counted from 1; fewer where the input ends.
Bytes mid(std::string_view bytes, std::size_t p, std::size_t n);

struct Entity {
    Bytes fullstring, type, sid, xy, name, avnum, param, grpkidstring, grpowner;
    int grpsize = 0, grptype = 0, grpkids = 0;
    Bytes idNick, idLoc, idEmail, idversion, idIP, endCode;
};
Entity getuser(Bytes& usrList);
Bytes buildUser(const Entity& e);

struct Talk {
    std::string from, to, message, gesture;
};
struct Room {
    std::string corridor, out, in, url;
    int type = 0;
};

// The framer and the two inbound kinds the benchmarks feed.
struct Receiver {
    int botRoomCount = 0;
    Bytes recvBuffer;
    std::function<void(const Talk&)> onTalk;
    std::function<void(const Room&)> onRoom;
    std::function<void(const Entity&)> onEnter;

    void arrive(std::string_view chunk);
    void dispatch(const Bytes& command);
};

// The outbound side: compose in notation, convert, stamp, send.
struct Sender {
    int sendSeq = 129;
    int botRoomCount = 0;
    std::string sidMine = "0 0 0 0", roomSidcorridor = "0 0 0 0", roomSidout = "0 0 0 0";
    std::string defaultGameUrl, defaultGameDescription;
    std::function<void(const Bytes&)> write;

    void sendcommand(const Bytes& frame);
    void actTalk(const std::string& msg, const std::string& gest);
    void grpGameDefaults();
};

}  // namespace literal
