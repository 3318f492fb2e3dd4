#include "kelvane.h"

namespace kelvane {

void Kelvane::BackupSounds() {}
void Kelvane::SaveBaseSounds(const std::string&) {}
void Kelvane::SaveExtraSounds(const std::string&) {}
void Kelvane::LoadDatFile(const std::string&) {}
void Kelvane::LoadDacFile(const std::string&) {}
void Kelvane::LoadSoundfile() {}
void Kelvane::SaveSoundfile() {}

}  // namespace kelvane
