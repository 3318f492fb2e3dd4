#include "sound_table.h"

#include "kelvane.h"

namespace kelvane {

const char* SoundName(int) { return ""; }
std::string ByteToHex(std::uint8_t) { return "00"; }
std::uint16_t HexToWord(const std::string&) { return 0; }
std::string TrimRight(const std::string& text) { return text; }
void Kelvane::InitSoundNames() {}
void Kelvane::SearchSamples() {}

}  // namespace kelvane
