// SPDX-License-Identifier: GPL-2.0-or-later
// A program under test in a real terminal: a private tmux server (its own socket, no
// configuration file) with one pane of a fixed size, in which the command runs. The screen is
// read with capture-pane and awaited by polling, never by a fixed sleep; keys are typed with
// send-keys. When the command ends the pane stays open, so what it left on the screen can be
// read, and its exit code and the terminal modes before and after it are recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class TmuxSession {
 public:
  TmuxSession();
  ~TmuxSession();  // kills the server and whatever still runs in it
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts `command` (program and arguments, run as they are, without a shell's word splitting)
  // in `cwd` with the variables `env` ("NAME=value") added to a UTF-8 locale and the dummy
  // audio driver; "TERM=name" chooses the pane's terminal type. The pane is `columns` x `rows`.
  void Start(const std::vector<std::string>& command, const std::filesystem::path& cwd,
             const std::vector<std::string>& env = {}, int columns = 80, int rows = 25);

  // Waits until the screen shows `text`; fails with the last screen after `timeout`.
  testing::AssertionResult WaitFor(const std::string& text,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until `text` is no longer on the screen.
  testing::AssertionResult WaitForGone(
      const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Types keys by tmux's names ("Up", "Enter", "F1", "q", "C-c").
  void Keys(const std::vector<std::string>& keys);
  // Types `text` literally.
  void Type(const std::string& text);

  // The visible screen, one line per row, trailing blanks removed.
  std::string Screen();
  // The screen with colour escape sequences.
  std::string ScreenWithColours();
  // Row `row` of the screen (1-based).
  std::string Row(int row);
  // A tmux format evaluated for the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& format);

  // Waits for the command to end and gives its exit code as the shell saw it (128 + the signal
  // for a command killed by one), or nothing after `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The terminal modes (stty -g) just before the command started and just after it ended.
  std::string ModesBefore();
  std::string ModesAfter();

 private:
  std::string Tmux(const std::vector<std::string>& args);

  std::string socket_;
  std::filesystem::path scratch_;
};

// The characters of a screen `row` (UTF-8, one character a column) from `column` (from 1) on.
std::string FromColumn(const std::string& row, std::size_t column);

// Runs a program and gives its standard output; fails the test if it cannot be run.
std::string RunAndRead(const std::vector<std::string>& args, int* status = nullptr);

}  // namespace e2e
