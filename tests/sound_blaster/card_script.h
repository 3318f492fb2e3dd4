// SPDX-License-Identifier: GPL-2.0-or-later
// A scripted DSP on a RecordingPortBus for the driver's tests: it answers a reset at its base
// with 0xAA from a chosen attempt on, and can keep its write buffer busy for a number of reads.
// It also decodes what the driver wrote to a write port into samples and commands.
#pragma once

#include <cstdint>
#include <vector>

#include "fakes.h"

namespace sb_test {

struct ScriptedDsp {
  std::uint16_t base = 0x220;
  int answers_from_reset = 1;  // 0: never answers
  int busy_reads = 0;          // write-buffer status reads that show busy before ready
  int resets = 0;
  bool answer_waiting = false;

  void Attach(testing_support::RecordingPortBus& bus) {
    bus.on_write = [this](std::uint16_t port, std::uint8_t value) {
      if (port == base + 0x6 && value == 0) {
        ++resets;
        answer_waiting = answers_from_reset != 0 && resets >= answers_from_reset;
      }
    };
    bus.on_read = [this](std::uint16_t port) -> std::uint8_t {
      if (port == base + 0xE) return answer_waiting ? 0xFF : 0x7F;
      if (port == base + 0xA) {
        const bool answered = answer_waiting;
        answer_waiting = false;
        return answered ? 0xAA : 0x00;
      }
      if (port == base + 0xC) {
        if (busy_reads > 0) {
          --busy_reads;
          return 0xFF;
        }
        return 0x7F;
      }
      return 0xFF;
    };
  }
};

// What the driver sent to `write_port`, decoded as the DSP would: DAC samples and commands.
struct DspTraffic {
  std::vector<std::uint8_t> samples;
  std::vector<std::uint8_t> commands;  // other than the DAC command itself
};

inline DspTraffic Decode(const std::vector<testing_support::PortAccess>& log,
                         std::uint16_t write_port) {
  DspTraffic traffic;
  bool sample_next = false;
  for (const auto& access : log) {
    if (!access.write || access.port != write_port) continue;
    if (sample_next) {
      traffic.samples.push_back(access.value);
      sample_next = false;
    } else if (access.value == 0x10) {
      sample_next = true;
    } else {
      traffic.commands.push_back(access.value);
    }
  }
  return traffic;
}

}  // namespace sb_test
