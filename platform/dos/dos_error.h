// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS run-time error: a failing file operation that no step handles ends the program with a
// one-line report naming the error number, and the exit code is that number. It travels as an
// exception up to the top of the program, which restores the terminal and then reports it.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

enum DosErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kShortRead = 100,
  kShortWrite = 101,
  kOutOfMemory = 203,
};

class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(DosErrorCode code)
      : std::runtime_error("Runtime error " + std::to_string(code)), code_(code) {}
  DosErrorCode Code() const { return code_; }

 private:
  DosErrorCode code_;
};

// Maps an errno value to the DOS error number of the run-time report.
DosErrorCode DosErrorFromErrno(int error_number);

}  // namespace platform
