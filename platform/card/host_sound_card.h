// SPDX-License-Identifier: GPL-2.0-or-later
// The sound card of the real program: opens the host's audio output through SDL2 and, when it
// opens, puts an emulated Sound Blaster DSP at base 0x220 on the returned port bus. Without an
// audio device there is no card on the bus, and every port reads 0xFF. Either way the bus is
// paced to the wall clock, so playing takes as long as the sound lasts.
// The bus owns SDL's audio subsystem (SDL_InitSubSystem / SDL_QuitSubSystem of SDL_INIT_AUDIO)
// for its lifetime; it opens no window. SDL_AUDIODRIVER chooses the host driver as usual (disk
// or dummy give a card without sound hardware). SDL's log output is discarded, since the
// standard error stream is the editor's screen.
#pragma once

#include <cstdint>
#include <memory>

#include "bus_timing.h"
#include "port_bus.h"

namespace platform {

inline constexpr std::uint16_t kHostCardBase = 0x220;

// The bus's every access lasts 1 / `ticks_per_second` s of emulated time (EmulatedPortBus).
std::unique_ptr<PortBus> OpenHostPortBus(std::uint64_t ticks_per_second);
// The same card on a bus paced on `clock`, or not paced at all with nullptr: tests drive the card
// faster than real time, and the output then holds the emulation back to what the device takes.
std::unique_ptr<PortBus> OpenHostPortBus(std::uint64_t ticks_per_second, WallClock* clock);

}  // namespace platform
