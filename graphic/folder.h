// SPDX-License-Identifier: GPL-2.0-or-later
// Whole folders of pictures in one run, on a WAD named with -w: -x DIR extracts pictures into
// DIR as NAME.ppm (NAME.png with -f png), -b DIR names the files to store, DIR/NAME.ppm or
// DIR/NAME.png into the lump NAME. The store itself is the run's (named_run.h), through one
// staged change of the WAD (staged_wad.h).
#pragma once

#include <string>
#include <vector>

#include "palette.h"
#include "wad_directory.h"
#include "wad_file.h"

namespace quillon {

// Extracts the pictures `names` (upper-cased; every picture the listing of -l shows when
// empty) into `dir`, each byte for byte as an -e run of that picture writes it. Every name is
// looked up, and every file name checked to be free, before the first file is written, so that
// a refusal writes nothing. Throws fatal_error: find_picture's failures; status 5 "File %s
// exists, will not overwrite\n"; status 11 "Can't extract into %s: %s\n" when DIR is not a
// directory; status 3 for a picture whose name cannot be a file's; extract_lump's failures.
void extract_folder(wad_file& wad, const wad_directory& directory, std::vector<std::string> names,
                    const std::string& dir, bool png, const palette& colors,
                    const std::string& label);

struct folder_file {
  std::string lump;  // the name of the file without its extension, upper-cased
  std::string path;
};

// The regular files of `dir` whose names end in ".ppm" or ".png" (any case), by lump name; other
// entries are left alone. Throws fatal_error (status 2): "Can't read the folder %s: %s\n";
// "%s holds no NAME.ppm or NAME.png\n"; "%s: NAME must have 1 to 8 characters\n"; "%s and %s
// are both for the lump %s\n".
std::vector<folder_file> folder_pictures(const std::string& dir);

}  // namespace quillon
