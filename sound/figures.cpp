// SPDX-License-Identifier: GPL-2.0-or-later
#include "figures.h"

#include <cmath>

namespace kelvane {

std::string Grouped(std::int64_t number) {
  const bool negative = number < 0;
  const std::string digits = std::to_string(negative ? -number : number);
  std::string grouped;
  if (negative) grouped += '-';
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 44100 gets it before the
    // third digit. The test on i keeps 100 from becoming ",100".
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string Seconds(double seconds) {
  // Rounding before the split lets a carry reach the whole seconds: 1.999 becomes 200 hundredths
  // and "2.00".
  const auto hundredths = static_cast<std::int64_t>(std::llround(seconds * 100));
  std::string text = std::to_string(hundredths / 100);
  text += '.';
  text += static_cast<char>('0' + hundredths % 100 / 10);
  text += static_cast<char>('0' + hundredths % 10);
  return text;
}

}  // namespace kelvane
