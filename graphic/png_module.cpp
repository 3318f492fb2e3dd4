// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG module's entry points (png_module.h), exported from the module; nothing else is.
#include "png_module.h"

#include <new>

#include "failure.h"
#include "png_output.h"

namespace {

// Runs `work`, turning what it throws into `failure`.
template <typename Work>
bool catching(quillon::png_module_failure* failure, Work&& work) {
  try {
    work();
    return true;
  } catch (const quillon::fatal_error& error) {
    // The exception itself stays inside the module: these three fields carry it across, and the
    // program's rethrow builds a new fatal_error from them.
    failure->status = error.status();
    failure->stream = error.stream();
    failure->message = error.message();
  } catch (const std::bad_alloc&) {
    // Status and message keep the values the caller put there, so the flag has to be tested before
    // them.
    failure->out_of_memory = true;
  }
  return false;
}

}  // namespace

extern "C" {

[[gnu::visibility("default")]] bool quillon_png_read(std::FILE* in, quillon::png_picture* picture,
                                                     quillon::png_module_failure* failure) {
  // The assignment runs only once read_png has returned, so a failed read leaves the caller's
  // *picture as it was.
  return catching(failure, [&] { *picture = quillon::read_png(in); });
}

[[gnu::visibility("default")]] bool quillon_png_encode(const quillon::picture_header* header,
                                                       const quillon::indexed_picture* picture,
                                                       const quillon::palette* colors,
                                                       quillon::bytes* file,
                                                       quillon::png_module_failure* failure) {
  // These pointers are dereferenced without a test, so none may be null.
  return catching(failure, [&] { *file = quillon::encode_png(*header, *picture, *colors); });
}
}
