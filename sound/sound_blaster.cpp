#include "sound_blaster.h"

namespace kelvane {

void SoundBlaster::DetectBlaster() {}
bool SoundBlaster::ResetDSP() { return false; }
void SoundBlaster::SpeakerOn() {}
void SoundBlaster::SpeakerOff() {}
void SoundBlaster::OutputSample(std::uint8_t) {}

}  // namespace kelvane
