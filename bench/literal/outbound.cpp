/*
 * Composes outbound commands in notation, turns them into bytes and hands them to sendcommand,
 * which stamps sequence and length and calls write. The header numbers the composers put in are
 * therefore placeholders.
 */
#include "literal/literal.h"

namespace literal {

namespace {
Bytes replaceByteAt(const Bytes& text, std::size_t position, char byte) {
    // Positions count from 1; one past the end appends instead.
    if (position > text.size()) return text + byte;
    return text.substr(0, position - 1) + byte + text.substr(position);
}

char base256Char(int n, int part) {
    // Parts 0 to 2 run from the high byte to the low one: 65 gives 0, 0, 65 and 300 gives 0, 1,
    // 44.
    if (n <= 255) return part < 2 ? '\0' : static_cast<char>(n);
    const int parts[3] = {n / 65536, (n / 256) % 256, n % 256};
    return static_cast<char>(parts[part]);
}

std::string roomCounter(int botRoomCount) { return base256(botRoomCount); }
}  // namespace

void Sender::sendcommand(const Bytes& frame) {
    Bytes copy = frame;
    copy = replaceByteAt(copy, 1, static_cast<char>(sendSeq));
    const int length = static_cast<int>(copy.size()) - 5;
    copy = replaceByteAt(copy, 5, base256Char(length, 2));
    copy = replaceByteAt(copy, 4, base256Char(length, 1));
    copy = replaceByteAt(copy, 3, base256Char(length, 0));
    if (write) write(copy);
    // Advances even when write is unset. Going from 255 back to 129 keeps clear of 128, which
    // Receiver takes as a one-byte frame.
    if (++sendSeq > 255) sendSeq = 129;
}

void Sender::actTalk(const std::string& msg, const std::string& gest) {
    const std::string to = roomSidcorridor;
    const Bytes gesture = gest.empty() ? vpdata("0") : vpdata("0 1") + lp16(gest);
    int spaces = 0;
    for (char c : gesture) spaces += c == ' ';
    Bytes frame = vpdata(std::to_string(sendSeq) + " 0 0 0 0 0 15 0" + roomCounter(botRoomCount) +
                         " " + sidMine + " 0 17 " + to + " 0 5");
    frame += lp16(msg);
    frame += vpdata("0 0" + base256(spaces));
    frame += gesture;
    sendcommand(frame);
}

namespace {
Bytes parameterEntry(int reference, const std::string& value) {
    // Three bytes of reference, two of length, then the value: reference 2 with an empty value
    // gives 0 0 2 0 0.
    return vpdata((" 0" + base256(reference) + base256(static_cast<int>(value.size()))).substr(1)) + value;
}
}  // namespace

// grpGame with every argument left to its default.
void Sender::grpGameDefaults() {
    const std::string name = "Durezi'd Dizedizev.URA";
    // The round trip returns the two characters "48", so the size travels as text, not as a
    // number.
    const std::string width = vpdata(asctoHex("48").substr(1));
    const std::string height = vpdata(asctoHex("64").substr(1));
    // This count must equal the number of entries appended below, which is nine.
    Bytes params = vpdata(base256(9).substr(1));
    params += parameterEntry(2, defaultGameDescription) + parameterEntry(1, "") +
              parameterEntry(4, defaultGameUrl) + parameterEntry(7, "N") + parameterEntry(8, "N") +
              parameterEntry(3, "") + parameterEntry(10, "N") + parameterEntry(5, width) +
              parameterEntry(6, height);
    Bytes frame = vpdata("129 0 0 0 0 0 15 0" + roomCounter(botRoomCount) + " " + sidMine + " 0 10 2");
    frame += lp16(name);
    frame += vpdata("0 1 0 0");
    frame += lp16("");
    frame += params;
    frame += vpdata(base256(1).substr(1) + " 0 5 2 6 " + roomSidout + " 0 2 0 2" + base256(0) +
                    base256(0) + " 0");
    sendcommand(frame);
}

}  // namespace literal
