// The sound card of the real program: opens the host's audio output through SDL2 and, when it
// opens, puts an emulated Sound Blaster DSP at base 0x220 on the returned port bus. Without an
// audio device there is no card on the bus, and every port reads 0xFF.
#pragma once

#include <memory>

#include "port_bus.h"

namespace platform {

std::unique_ptr<PortBus> OpenHostPortBus();

}  // namespace platform
