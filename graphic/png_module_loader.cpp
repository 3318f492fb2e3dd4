// SPDX-License-Identifier: GPL-2.0-or-later
// read_png and encode_png of the program: the PNG module's entry points (png_module.h), the
// module loaded at the first call. A module that cannot be loaded ends the run with status 14.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <new>
#include <string>

#include "failure.h"
#include "png_module.h"
#include "png_output.h"

namespace quillon {

namespace {

// Forwards read_png and encode_png to two functions looked up by name in a shared module. Both go
// through loaded_module, which keeps the looked-up pointers for later calls, and pass local
// objects for the module to fill. When an entry point returns false, rethrow turns the recorded
// failure back into an exception, so callers handle it like a direct call's.
struct png_module {
  quillon_png_read_fn read = nullptr;
  quillon_png_encode_fn encode = nullptr;
};

std::string module_path() {
  char program[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  std::string path = length > 0 ? std::string(program, static_cast<std::size_t>(length)) : "";
  // Keeps the directory with its slash: "/opt/x/bin/app" gives "/opt/x/bin/", and the module's
  // relative path follows.
  return path.substr(0, path.rfind('/') + 1) + QUILLON_PNG_MODULE;
}

png_module load_module() {
  const std::string path = module_path();
  // Kept loaded until the run ends.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  png_module module;
  if (handle != nullptr) {
    module.read = reinterpret_cast<quillon_png_read_fn>(::dlsym(handle, QUILLON_PNG_READ_ENTRY));
    module.encode =
        reinterpret_cast<quillon_png_encode_fn>(::dlsym(handle, QUILLON_PNG_ENCODE_ENTRY));
  }
  if (module.read == nullptr || module.encode == nullptr) {
    // dlerror reports the latest dl failure and then clears it, so it is read once and kept.
    const char* why = ::dlerror();
    throw fatal_error(status_png_module,
                      format_message("Can't load the PNG module %s: %s\n", path.c_str(),
                                     why != nullptr ? why : "entry points missing"));
  }
  return module;
}

const png_module& loaded_module() {
  // Initialised once; if load_module throws, the static stays uninitialised and the next call
  // tries again.
  static const png_module module = load_module();
  return module;
}

[[noreturn]] void rethrow(const png_module_failure& failure) {
  // Tested first, since status and message are not set in this case.
  if (failure.out_of_memory) throw std::bad_alloc();
  throw fatal_error(failure.status, failure.message, failure.stream);
}

}  // namespace

png_picture read_png(std::FILE* in) {
  png_picture picture;
  png_module_failure failure;
  if (!loaded_module().read(in, &picture, &failure)) rethrow(failure);
  return picture;
}

bytes encode_png(const picture_header& header, const indexed_picture& picture,
                 const palette& colors) {
  bytes file;
  png_module_failure failure;
  if (!loaded_module().encode(&header, &picture, &colors, &file, &failure)) rethrow(failure);
  return file;
}

}  // namespace quillon
