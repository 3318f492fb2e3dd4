// SPDX-License-Identifier: GPL-2.0-or-later
#include "fakes.h"

namespace testing_support {

// Members initialise in declaration order: own_ is built from program_path while it is still
// intact, real_ then binds to it, and only the last step moves the string away.
TestDirectories::TestDirectories(std::string program_path)
    : own_(std::make_unique<platform::PosixDirectories>(program_path)),
      real_(*own_),
      program_path_(std::move(program_path)) {}

void ScriptedKeyboard::Type(const std::string& keys) {
  for (const char c : keys) keys_.push_back(static_cast<std::uint8_t>(c));
}

// Queues two bytes, so the key takes two ReadKey() calls, first 0 and then the scan code, and
// counts as two in Left().
void ScriptedKeyboard::Extended(std::uint8_t scan_code) {
  keys_.push_back(0);
  keys_.push_back(scan_code);
}

std::uint8_t ScriptedKeyboard::ReadKey() {
  if (keys_.empty()) throw KeysExhausted();
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

// Consumes nothing: the key waited for stays queued for the next ReadKey().
void ScriptedKeyboard::WaitForKey() {
  if (keys_.empty()) throw KeysExhausted();  // a wait for a key would never end
}

std::uint8_t RecordingPortBus::inb(std::uint16_t port) {
  const std::uint8_t value = on_read ? on_read(port) : 0xFF;
  if (keep_log) log.push_back({false, port, value});
  return value;
}

void RecordingPortBus::outb(std::uint16_t port, std::uint8_t value) {
  // Logged before the callback runs, so any accesses on_write makes on this bus follow the write
  // that caused them; inb() logs after on_read, since it needs the value.
  if (keep_log) log.push_back({true, port, value});
  if (on_write) on_write(port, value);
}

}  // namespace testing_support
