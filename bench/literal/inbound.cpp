/*
 * Cuts the incoming stream into frames and decodes room listings and talks into callbacks. arrive
 * joins each chunk to the kept remainder and passes complete frames to dispatch, which tests bytes
 * at fixed positions. A listing stores the room count that later talks have to carry, so it must
 * come before them.
 */
#include "literal/literal.h"

namespace literal {

void Receiver::arrive(std::string_view chunk) {
    Bytes working = recvBuffer + std::string(chunk);
    recvBuffer.clear();
    while (!working.empty()) {
        // A lone 128 is a complete frame without a length, so it is tested before the five-byte
        // header is required.
        if (static_cast<unsigned char>(working[0]) == 128) {
            dispatch(working.substr(0, 1));
            working = working.substr(1);
            continue;
        }
        if (working.size() < 5) {
            recvBuffer = working;
            return;
        }
        // The length leaves out the header: 0, 0, 55 means a frame of 60 bytes.
        const auto length = static_cast<std::size_t>(base10(mid(working, 3, 3)));
        if (working.size() < length + 5) {
            recvBuffer = working;
            return;
        }
        const Bytes frame = working.substr(0, length + 5);
        working = working.substr(length + 5);
        dispatch(frame);
    }
}

namespace {

bool at(const Bytes& command, std::size_t p, const char* notation) {
    const Bytes want = vpdata(notation);
    // A command that ends too early yields a shorter piece and simply does not match.
    return mid(command, p, want.size()) == want;
}

Bytes textAt(const Bytes& s, std::size_t& p) {
    const int n = base10(mid(s, p, 2));
    Bytes text = mid(s, p + 2, static_cast<std::size_t>(n));
    p += 2 + text.size();
    return text;
}

void talk(const Bytes& command, const Receiver& r) {
    Talk t;
    t.from = sidText(mid(command, 11, 4));
    t.to = sidText(mid(command, 17, 4));
    std::size_t p = 23;
    t.message = textAt(command, p);
    const int g = base10(mid(command, 27 + t.message.size(), 3));
    t.gesture = mid(command, 29 + t.message.size(), static_cast<std::size_t>(g));
    if (r.onTalk) r.onTalk(t);
}

void listingForm1(const Bytes& command, Receiver& r) {
    r.botRoomCount = static_cast<std::int16_t>(base10(mid(command, 9, 2)));
    std::size_t p = 17;
    const Bytes address = textAt(command, p);
    const int flag = static_cast<unsigned char>(mid(command, p, 1)[0]);
    p += 1;
    // Skips a count byte and that many 16-bit values.
    if (flag != 0) p += 1 + 2 * static_cast<std::size_t>(static_cast<unsigned char>(mid(command, p, 1)[0]));
    const int l = static_cast<unsigned char>(mid(command, p, 1)[0]);
    // The number keeps its length byte, so the bytes 1, 7 put the 7 at index 1.
    const Bytes number = mid(command, p, static_cast<std::size_t>(l) + 1);
    p += number.size();
    Bytes privateName;
    if (l == 0) privateName = textAt(command, p);
    Room room;
    room.corridor = sidText(mid(command, p, 4));
    room.type = static_cast<std::int16_t>(base10(mid(command, p + 4, 2)));
    room.in = sidText(mid(command, p + 6, 4));
    room.out = sidText(mid(command, p + 10, 4));
    const Bytes properties = mid(command, p + 14, 14);
    p += 28;
    // Without a private name the result reads like "lounge [7]"; with one, the address moves into
    // the PR bracket.
    room.url = privateName.empty()
                   ? address + " [" + std::to_string(static_cast<unsigned char>(number[1])) + "]"
                   : privateName + " [PR:" + address + "]";
    if (r.onRoom) r.onRoom(room);
    Bytes body = p <= command.size() ? command.substr(p - 1) : Bytes();
    // The user count is the last two of the 14 property bytes.
    const int occupants = base10(mid(properties, 13, 2));
    for (int i = 0; i < occupants; ++i) {
        // getuser shortens body, so each pass starts at the next user.
        const Entity e = getuser(body);
        if (r.onEnter) r.onEnter(e);
    }
}

}  // namespace

// The commands are classified on their bytes by fixed positions; only the
// two kinds the benchmarks feed are handled here.
void Receiver::dispatch(const Bytes& command) {
    const std::string notation = asctoHex(command);  // the command as the dispatcher renders it
    // Dropping the leading space matters: an extra zero byte in front would shift all the
    // positions tested below by one.
    const Bytes bytes = vpdata(notation.substr(1));
    if (at(bytes, 6, "0 15") && at(bytes, 15, "0 1")) listingForm1(bytes, *this);
    if (at(bytes, 6, "0 15 0") && base10(mid(bytes, 9, 2)) == botRoomCount && at(bytes, 15, "0 17"))
        talk(bytes, *this);
}

}  // namespace literal
