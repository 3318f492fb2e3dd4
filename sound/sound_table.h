// The sound table: the 61 sounds' display names in the order in which the sounds follow one
// another in the WAD, and the hexadecimal helpers of the sample search.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

struct SoundEntry {
  std::string Name;           // at most 20 characters
  std::int32_t Position = 0;  // WAD offset of the sample count's highest byte
  std::int32_t Length = 0;    // 0 to 65,535
};

inline constexpr int kBaseSoundCount = 49;
inline constexpr int kTotalSoundCount = 61;
inline constexpr std::int32_t kCommercialGap = 363500;

// The display name of sound `number` (1 to 61).
const char* SoundName(int number);

// The byte's two upper-case hexadecimal digits.
std::string ByteToHex(std::uint8_t byte);
// The value of the first four hexadecimal digits of `text`.
std::uint16_t HexToWord(const std::string& text);

// `text` without its trailing blanks.
std::string TrimRight(const std::string& text);

}  // namespace kelvane
