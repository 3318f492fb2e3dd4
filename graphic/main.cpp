// QUILLON: extracts a picture lump of the game's WAD to a PPM file, or stores a PPM file into
// the WAD as that picture. One run, straight through: options, WAD and palette, store, extract,
// verbose report, close.
#include <cstdio>
#include <new>

#include "extract.h"
#include "failure.h"
#include "options.h"
#include "palette.h"
#include "ppm_input.h"
#include "store.h"
#include "wad.h"

namespace {

int run(int argc, char** argv) {
  using namespace quillon;
  const settings options = parse_options(argc, argv);
  if (options.usage_error || !options.graphic_name) {
    throw fatal_error(status_usage, usage_text);
  }
  const std::string graphic_name = upper_case(*options.graphic_name);

  std::FILE* wad = open_wad();
  const palette colors = load_palette(wad);

  if (!options.store_file.empty()) {
    const ppm_image image = load_ppm(options.store_file, colors);
    store_picture(wad, graphic_name, image, options.insert_x, options.insert_y);
  }
  if (!options.extract_file.empty()) {
    extract_picture(wad, graphic_name, options.extract_file, colors);
  }
  if (options.verbose) {
    dir_entry entry;
    const picture_header header = read_picture_header(wad, graphic_name, entry);
    std::printf("size: %d x %d; insert point: %d,%d; allocation: %ld\n", header.width,
                header.height, header.left_offset, header.top_offset,
                static_cast<long>(entry.data_size));
  }
  return std::fclose(wad) == 0 ? status_ok : status_close;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const quillon::fatal_error& failure) {
    std::fputs(failure.message().c_str(), failure.to_stdout() ? stdout : stderr);
    return failure.status();
  } catch (const std::bad_alloc&) {
    // Every buffer the design names reports its own failure; this is any other allocation.
    std::fputs("Out of memory\n", stderr);
    return quillon::status_out_of_memory;
  }
}
