// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated card's tick length, calibrated to the driver's playback loop. The bus counts every
// port access as one tick; one sample of the direct output at Speed 50 is 6 + 50 reads and
// 2 writes, 58 ticks, so with 11,025 * 58 ticks a second Speed 50 plays 11,025 samples a second,
// the rate the sounds were recorded at, and each step of Speed adds one tick per sample.
#pragma once

#include <cstdint>

namespace kelvane {

inline constexpr std::uint64_t kBusTicksPerSecond = 11025 * 58;

}  // namespace kelvane
