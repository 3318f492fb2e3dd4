// Where the emulated card's DAC goes: the level it holds, as a signed 16-bit device sample,
// from an emulated instant on until the next change. A level stays until the next call.
#pragma once

#include <cstdint>

namespace platform {

class DacOutput {
 public:
  virtual ~DacOutput() = default;
  // From emulated tick `ticks` on, the output holds `level`.
  virtual void Hold(std::uint64_t ticks, std::int16_t level) = 0;
};

}  // namespace platform
