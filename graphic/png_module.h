// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG module: png_input's read_png and png_output's encode_png with libpng and zlib, in a
// private shared module that quillon loads (dlopen) only when a run reads or writes a PNG, so
// that every other run starts without loading them. The module is built from the same sources
// by the same compiler as the program; its two entry points catch everything, so that no
// exception crosses between the two, and hand a failure back as its exit status and message.
//
// The program finds the module at QUILLON_PNG_MODULE, a path relative to the directory of the
// running program (/proc/self/exe): where the package installs it, and where the build tree
// puts it beside the built program.
#pragma once

#include <cstdio>
#include <string>

#include "failure.h"
#include "palette.h"
#include "picture.h"
#include "png_input.h"

namespace quillon {

// How an entry point failed: as a fatal_error (status, message, stream), or out of memory.
struct png_module_failure {
  int status = 0;
  message_stream stream = message_stream::standard_error;
  bool out_of_memory = false;
  std::string message;
};

}  // namespace quillon

extern "C" {
// read_png; false with `failure` filled when it threw.
using quillon_png_read_fn = bool (*)(std::FILE* in, quillon::png_picture* picture,
                                     quillon::png_module_failure* failure);
// encode_png; false with `failure` filled when it threw.
using quillon_png_encode_fn = bool (*)(const quillon::picture_header* header,
                                       const quillon::indexed_picture* picture,
                                       const quillon::palette* colors, quillon::bytes* file,
                                       quillon::png_module_failure* failure);
}

#define QUILLON_PNG_READ_ENTRY "quillon_png_read"
#define QUILLON_PNG_ENCODE_ENTRY "quillon_png_encode"
