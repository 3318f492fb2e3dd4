// SPDX-License-Identifier: GPL-2.0-or-later
// A whole file written for a test, or read back as the test compares it with what it wanted. A
// file that cannot be opened reads as empty: a report or a capture that was never written is
// then a mismatch the test names, not an exception thrown out of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

std::string ReadText(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// Creates or truncates the file at `path` to hold exactly `text` or `bytes`.
void WriteText(const std::filesystem::path& path, const std::string& text);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace testing_support
