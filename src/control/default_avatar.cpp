// The built-in avatar: a 48 x 64 GIF89a of 315 bytes with a 16-colour
// palette, drawn for this control (a grey robot with a red mouth and a navy
// body on a sky-blue ground). It is kept as 630 upper-case hexadecimal digits
// and decoded with hextobyte, the control's own codec.
#include "codec/notation.h"
#include "control/lifecycle.h"

namespace parleybot::control {

namespace {

constexpr char kDefaultAvatarHex[] =
    "47494638396130004000F30000000000FFFFFF283C785A82C8A0AAB4646E78DC2828FAC82828AA50FF96"
    "3CE6E6F01E1E28783CA0C878C83CC8DC965A282C00000000300040000004F070C849ABBD38EBCDBBFF60"
    "288E64699E68AAAE20E1BE702CCFE46CDF708DEFB2CEFF041F702724048E481932991BC596472534563C"
    "02AE01E915906D8A9E816D1766C5529DE4B0192C3E7FD34B69DC1B1AFE8A761A3A7FC3F3E92D31068384"
    "8586063D7B2F878C84896F308D8D8F757F367E96418A992F98962C1405A205A01FA3A4A51DA7A9AAA3A5"
    "02B0B1B2B3B4B5B220B6B9BAB3B8BBBEB6BDBFC2B1C1C3C2C5C6BEC8C9BACBCCC01FCFBFCED2BCD1D5CD"
    "D7D8D01EDBB9D4DEE0DBE2D8E4D5E6D2E8CFEACCECC9EEC6F0C3F2C723A7AB17F7AE27FAA218FDA84C00"
    "FCD70FC5C07C05F925B47050E0C20A0D334400003B";

static_assert(sizeof kDefaultAvatarHex - 1 == 630, "315 bytes as hexadecimal pairs");

}  // namespace

const std::string& defaultAvatar() {
    static const std::string bytes = codec::hextobyte(kDefaultAvatarHex);
    return bytes;
}

}  // namespace parleybot::control
