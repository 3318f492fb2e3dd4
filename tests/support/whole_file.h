// SPDX-License-Identifier: GPL-2.0-or-later
// A file read back whole, as a test compares it with what it wanted. A file that cannot be
// opened reads as empty: a report or a capture that was never written is then a mismatch the
// test names, not an exception thrown out of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

std::string ReadText(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

}  // namespace testing_support
