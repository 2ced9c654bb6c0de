// The public free codecs (parleybot/codecs.h): each is the codec the control
// uses, called without a host.
#include "parleybot/codecs.h"

#include "codec/notation.h"
#include "codec/sid.h"

namespace parleybot {

// The codec:: qualifier is needed throughout: inside parleybot the plain name would find the
// wrapper itself, which would then call itself without end.
std::string sidText(const sidNo& theSidNo) { return codec::sidText(theSidNo); }
sidNo sidSet(std::string_view theSidNo) { return codec::sidSet(theSidNo); }
std::string sidTextOfBytes(std::string_view fourBytes) { return codec::sidTextOfBytes(fourBytes); }
std::string AsctoHex(std::string_view St) { return codec::AsctoHex(St); }
std::string Vpdata(std::string_view St) { return codec::Vpdata(St); }
std::int32_t base10(std::string_view str) { return codec::base10(str); }
std::string Base256(std::int32_t nm) { return codec::Base256(nm); }
std::string Base256256(std::int32_t nm) { return codec::Base256256(nm); }
std::string Base256Char(std::int32_t nm, std::int16_t Part) { return codec::Base256Char(nm, Part); }
std::string hextobyte(std::string_view St) { return codec::hextobyte(St); }
// All three arguments go on unchanged and in the same order, and nothing is caught here, so
// whatever the codec throws reaches the caller, as with the other wrappers.
std::string vpString(std::int16_t stringlen, std::string_view Txt, bool dropifEmpty) {
    return codec::vpString(stringlen, Txt, dropifEmpty);
}

}  // namespace parleybot
