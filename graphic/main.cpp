// SPDX-License-Identifier: GPL-2.0-or-later
// QUILLON: extracts a picture lump of the game's WAD to a PPM or PNG file, or stores a PPM or
// PNG file into the WAD as that picture, or lists the WAD's pictures. One run, straight
// through: options, WAD and palette, store, extract, verbose report, close. A WAD named with -w
// goes its own way (named_run.h).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "extract.h"
#include "failure.h"
#include "named_run.h"
#include "options.h"
#include "palette.h"
#include "store.h"
#include "store_input.h"
#include "version.h"
#include "wad.h"
#include "wad_access.h"

namespace {

int run(int argc, char** argv) {
  using namespace quillon;
  // A file-size limit then makes a write fail with EFBIG, which the store undoes, instead of
  // killing the run half-way through it.
  std::signal(SIGXFSZ, SIG_IGN);

  const settings options = parse_options(argc, argv);
  if (options.help) {
    std::fputs(usage_text, stdout);
    std::fputs(help_text, stdout);
    return std::fflush(stdout) == 0 ? status_ok : status_wad_write;
  }
  if (options.version) {
    std::printf("quillon %s\n", QUILLON_VERSION);
    return std::fflush(stdout) == 0 ? status_ok : status_wad_write;
  }
  if (options.usage_error || (!options.graphic_name && !options.list &&
                                options.extract_dir.empty() && options.store_dir.empty())) {
    throw fatal_error(status_usage, usage_text);
  }
  if (!options.wad_file.empty()) return run_on_named_wad(options);
  if (options.list) return list_game_wad();
  const std::string graphic_name = upper_case(*options.graphic_name);

  const bool storing = !options.store_file.empty();
  const auto wad = open_locked_wad(storing);
  const palette colors = load_palette(*wad);

  if (!options.extract_file.empty()) refuse_existing_output(options.extract_file);
  if (storing) {
    const matched_image image = load_store_file(options.store_file, colors);
    store_picture(*wad, graphic_name, image, options.insert_x, options.insert_y);
  }
  if (!options.extract_file.empty()) {
    extract_picture(*wad, graphic_name, options.extract_file, colors);
  }
  if (options.verbose) {
    found_lump lump;
    const picture_header header = read_picture_header(*wad, graphic_name, lump);
    std::printf("size: %d x %d; insert point: %d,%d; allocation: %ld\n", header.width,
                header.height, header.left_offset, header.top_offset,
                static_cast<long>(lump.entry.data_size));
  }
  // What was stored is on disk already; a failure here cannot undo it, and the message says so.
  if (const int error = wad->close(); error != 0) {
    const std::string after = storing ? " after storing " + graphic_name : "";
    throw fatal_error(status_wad_write, format_message("Failed to close the WAD%s: %s\n",
                                                       after.c_str(), std::strerror(error)));
  }
  if (std::fflush(stdout) != 0) {
    throw fatal_error(status_wad_write,
                      format_message("Failed to write the report: %s\n", std::strerror(errno)));
  }
  return status_ok;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const quillon::fatal_error& failure) {
    std::fputs(failure.message().c_str(),
               failure.stream() == quillon::message_stream::standard_output ? stdout : stderr);
    return failure.status();
  } catch (const std::bad_alloc&) {
    // Every named buffer reports its own failure; this is any other allocation.
    std::fputs("Out of memory\n", stderr);
    return quillon::status_out_of_memory;
  }
}
