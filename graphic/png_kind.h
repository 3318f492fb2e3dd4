// SPDX-License-Identifier: GPL-2.0-or-later
// What the run knows of PNG files without libpng: the signature by which the store recognises a
// PNG, and the name by which the extraction writes one. The coding itself (png_input.h,
// png_output.h) lives in the PNG module, loaded only by a run that reads or writes a PNG
// (png_module.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quillon {

constexpr std::array<std::uint8_t, 8> png_signature{137, 80, 78, 71, 13, 10, 26, 10};

// Whether the stream begins with the PNG signature. Reads up to 8 bytes from the start and puts
// the stream back at its start; the stream must be seekable.
bool starts_with_png_signature(std::FILE* in);

// Whether an extraction's file name asks for PNG: it ends in ".png", in any case of the letters.
bool names_png_file(const std::string& path);

}  // namespace quillon
