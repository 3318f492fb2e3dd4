// SPDX-License-Identifier: GPL-2.0-or-later
// Fakes of the sound editor's platform services for in-process tests: scripted keys, a clock
// that records its waits, a port bus that records every access, and directory services (over the
// real file system or the memory disk) with a settable program path and free-space figure.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "clock.h"
#include "directories.h"
#include "keyboard.h"
#include "port_bus.h"

namespace testing_support {

// Thrown when the program asks for a key after the script has run out, so that a test that
// forgets a key fails instead of hanging.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("the key script ran out") {}
};

class ScriptedKeyboard : public platform::Keyboard {
 public:
  // Each byte of `keys` is one character; use Extended() for an arrow key.
  void Type(const std::string& keys);
  void Press(std::uint8_t key) { keys_.push_back(key); }
  void Extended(std::uint8_t scan_code);
  std::uint8_t ReadKey() override;
  void WaitForKey() override;
  std::size_t Left() const { return keys_.size(); }

 private:
  std::deque<std::uint8_t> keys_;
};

// Scan codes.
inline constexpr std::uint8_t kUp = platform::kKeyUp, kDown = platform::kKeyDown,
                              kLeft = platform::kKeyLeft, kRight = platform::kKeyRight;

class RecordingClock : public platform::Clock {
 public:
  void Delay(int milliseconds) override { delays.push_back(milliseconds); }
  std::vector<int> delays;
};

struct PortAccess {
  bool write;
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const PortAccess&) const = default;
};

// Records every access. Reads answer through `on_read` (default: nothing mapped, 0xFF).
class RecordingPortBus : public platform::PortBus {
 public:
  std::uint8_t inb(std::uint16_t port) override;
  void outb(std::uint16_t port, std::uint8_t value) override;
  std::function<std::uint8_t(std::uint16_t)> on_read;
  std::function<void(std::uint16_t, std::uint8_t)> on_write;
  std::vector<PortAccess> log;
  bool keep_log = true;
};

// Directory services with the program's path and the free space set by the test; the
// directories whose free space was asked for are noted. Everything else goes to the services
// underneath: the real ones made for the test, or those given (the memory disk's).
class TestDirectories : public platform::Directories {
 public:
  explicit TestDirectories(std::string program_path);
  TestDirectories(platform::Directories& real, std::string program_path)
      : real_(real), program_path_(std::move(program_path)) {}
  std::string ProgramPath() override { return program_path_; }
  std::string CurrentDir() override { return real_.CurrentDir(); }
  void ChangeDir(const std::string& path) override { real_.ChangeDir(path); }
  std::vector<platform::DirEntry> Search() override { return real_.Search(); }
  std::vector<std::string> NameSpellings(const std::string& dir, const std::string& name) override {
    return real_.NameSpellings(dir, name);
  }
  bool Exists(const std::string& path) override { return real_.Exists(path); }
  std::optional<std::uint8_t> Attributes(const std::string& path) override {
    return real_.Attributes(path);
  }
  std::int32_t FreeSpace(const std::string& dir) override {
    free_space_asked.push_back(dir);
    return free_space;
  }
  std::int32_t free_space = 100'000'000;
  std::vector<std::string> free_space_asked;

 private:
  std::unique_ptr<platform::PosixDirectories> own_;  // the real services, when none were given
  platform::Directories& real_;
  std::string program_path_;
};

}  // namespace testing_support
