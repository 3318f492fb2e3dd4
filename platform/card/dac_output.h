// SPDX-License-Identifier: GPL-2.0-or-later
// Where the emulated card's DAC goes. The DSP reports each direct-mode write with the level the
// DAC took, as a signed 16-bit device level (0 while the speaker is off), and each switch of the
// speaker with the level that the output holds from then on (the DAC's level when it comes on, 0
// when it goes off), each at the emulated tick of its port access. Ticks never decrease.
#pragma once

#include <cstdint>

namespace platform {

class DacOutput {
 public:
  virtual ~DacOutput() = default;
  virtual void DacWrite(std::uint64_t ticks, std::int16_t level) = 0;
  virtual void SpeakerSwitch(std::uint64_t ticks, std::int16_t level) = 0;
};

}  // namespace platform
