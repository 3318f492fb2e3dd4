// SPDX-License-Identifier: GPL-2.0-or-later
// Figures as the screen writes them for people: counts with thousands grouped ("44,100") and
// times in seconds with two decimals ("2.31").
#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

std::string Grouped(std::int64_t number);

// `seconds` (not negative) rounded to hundredths, as "0.40".
std::string Seconds(double seconds);

}  // namespace kelvane
