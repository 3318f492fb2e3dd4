// SPDX-License-Identifier: GPL-2.0-or-later
// Timed waits. The real clock sleeps (and shows the screen first, so a timed message is seen);
// tests replace it.
#pragma once

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Delay(int milliseconds) = 0;
};

}  // namespace platform
