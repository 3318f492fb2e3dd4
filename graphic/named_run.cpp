// SPDX-License-Identifier: GPL-2.0-or-later
#include "named_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "extract.h"
#include "failure.h"
#include "folder.h"
#include "listing.h"
#include "named_wad.h"
#include "new_lump.h"
#include "palette.h"
#include "picture_lumps.h"
#include "staged_wad.h"
#include "store.h"
#include "store_input.h"
#include "wad_access.h"
#include "wad_directory.h"

namespace quillon {

namespace {

using palette_bytes = std::array<std::uint8_t, 768>;
using light_map_bytes = std::array<std::uint8_t, 256>;

// The first `N` bytes of the last lump named `name`, when it has that many.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> leading_bytes(wad_file& wad,
                                                         const wad_directory& directory,
                                                         const char* name) {
  const std::optional<std::size_t> index = directory.find(name);
  if (!index || directory.entries[*index].data_size < static_cast<std::int32_t>(N)) {
    return std::nullopt;
  }
  std::array<std::uint8_t, N> bytes{};
  if (wad.read_at(directory.entries[*index].data_offset, bytes) != N) return std::nullopt;
  return bytes;
}

// What the run needs of a WAD besides the lump it works on.
struct wad_facts {
  std::optional<palette_bytes> playpal;
  std::optional<light_map_bytes> colormap;
};

wad_facts facts_of(wad_file& wad, const wad_directory& directory) {
  return {leading_bytes<768>(wad, directory, "PLAYPAL"),
          leading_bytes<256>(wad, directory, "COLORMAP")};
}

// What the run takes from -p's IWAD about one name.
struct name_facts {
  bool sprite = false;                    // the name stands between S_START and S_END
  std::optional<picture_header> picture;  // its picture of the name
  // Its lump of the name is no picture (a marker, a palette, a map lump, a sound, ...): a PWAD
  // played with it must not get a picture of that name, which would take that lump's place.
  std::optional<fatal_error> not_a_picture;
};

// What the run takes from -p's IWAD.
struct iwad_facts : wad_facts {
  std::unordered_map<std::string, name_facts> names;

  name_facts of(const std::string& name) const {
    const auto it = names.find(name);
    return it == names.end() ? name_facts{} : it->second;
  }
};

// The names of `wanted` that stand between S_START and S_END.
std::unordered_set<std::string> sprites_in(const wad_directory& directory,
                                           const std::unordered_set<std::string>& wanted) {
  std::unordered_set<std::string> sprites;
  bool in_sprites = false;
  for (const dir_entry& entry : directory.entries) {
    const std::string text = upper_name(entry);
    if (text == "S_START") {
      in_sprites = true;
    } else if (text == "S_END") {
      in_sprites = false;
    } else if (in_sprites && wanted.contains(text)) {
      sprites.insert(text);
    }
  }
  return sprites;
}

iwad_facts read_iwad(const std::string& path, const std::vector<std::string>& names) {
  const auto iwad = open_named_wad(path, wad_mode::read_only, "IWAD");
  lock_and_recover(*iwad, false);
  const wad_directory directory = read_directory(*iwad, path);
  iwad_facts facts;
  static_cast<wad_facts&>(facts) = facts_of(*iwad, directory);
  if (!names.empty()) {
    const std::unordered_set<std::string> wanted(names.begin(), names.end());
    const std::unordered_set<std::string> sprites = sprites_in(directory, wanted);
    const std::vector<bool> never = never_pictures(directory);
    const name_index index_of(directory);
    for (const std::string& name : wanted) {
      name_facts& one = facts.names[name];
      one.sprite = sprites.contains(name);
      if (const auto index = index_of.find(name)) {
        one.picture = picture_at(*iwad, directory, never, *index);
        if (!one.picture) one.not_a_picture = not_a_picture(directory, never, *index, name, path);
      }
    }
  }
  // Only read: an error of the close cannot concern anything this run does.
  iwad->close();
  return facts;
}

palette working_palette(const wad_facts& own, const iwad_facts& iwad, const settings& options) {
  const auto& raw = own.playpal ? own.playpal : iwad.playpal;
  const auto& light_map = own.colormap ? own.colormap : iwad.colormap;
  const auto missing = [&](const char* lump) {
    const std::string text =
        options.iwad_file.empty()
            ? format_message("%s has no %s: give the IWAD it is played with, with -p IWAD\n",
                             options.wad_file.c_str(), lump)
            : format_message("Neither %s nor %s has a %s\n", options.wad_file.c_str(),
                             options.iwad_file.c_str(), lump);
    return fatal_error(status_usage, text);
  };
  if (!raw) throw missing("PLAYPAL");
  if (!light_map) throw missing("COLORMAP");
  std::uint8_t raw_bytes[768];
  std::uint8_t light_bytes[256];
  std::copy(raw->begin(), raw->end(), raw_bytes);
  std::copy(light_map->begin(), light_map->end(), light_bytes);
  return make_palette(raw_bytes, light_bytes);
}

void close_wad(posix_wad_file& wad, bool storing, const std::string& name) {
  // What was stored is on disk already; a failure here cannot undo it, and the message says so.
  if (const int error = wad.close(); error != 0) {
    const std::string after = storing ? " after storing " + name : "";
    throw fatal_error(status_wad_write, format_message("Failed to close the WAD%s: %s\n",
                                                       after.c_str(), std::strerror(error)));
  }
}

// Stores `image` into the lump `name`, entry `index` of `directory` (the last of the name), or
// adds the lump when the WAD lacks the name (no index), writing over a directory at or past
// `own_from` (add_lump). `never` is what never_pictures gave for `directory`.
void store_one(wad_file& wad, const wad_directory& directory, const std::vector<bool>& never,
               std::optional<std::size_t> index, const std::string& path, const std::string& name,
               const matched_image& image, const encoded_columns& columns, std::int16_t insert_x,
               std::int16_t insert_y, const name_facts& iwad, std::uint64_t own_from = UINT64_MAX) {
  if (index) {
    const std::optional<picture_header> current = picture_at(wad, directory, never, *index);
    // find_picture looks the name up again only to refuse it, with the reason it gives.
    const found_lump target =
        current ? directory.lump(*index) : find_picture(wad, directory, never, name, path).lump;
    store_into_lump(wad, name, target, image, columns, insert_x, insert_y);
  } else {
    if (iwad.not_a_picture) throw *iwad.not_a_picture;
    const auto [left, top] = insertion_point(insert_x, insert_y, image, iwad.picture);
    const picture_header header{static_cast<std::int16_t>(image.width),
                                static_cast<std::int16_t>(image.height), left, top};
    add_lump(wad.storage(), directory, name, lump_bytes(header, columns),
             iwad.sprite ? lump_kind::sprite : lump_kind::other, own_from);
  }
}

struct loaded_file {
  folder_file file;
  matched_image image;
  encoded_columns columns;
};

// A refusal of one file of the folder, naming the file; nothing of the folder is stored.
fatal_error refused_file(const fatal_error& failure, const std::string& file) {
  return fatal_error(failure.status(),
                     format_message("Nothing stored: %s: %s", file.c_str(),
                                    failure.message().c_str()),
                     failure.stream());
}

int flush_output() {
  if (std::fflush(stdout) != 0) {
    throw fatal_error(status_wad_write,
                      format_message("Failed to write the report: %s\n", std::strerror(errno)));
  }
  return status_ok;
}

// -b: every picture of the folder read and encoded before the WAD is touched, then stored one
// after the other as one run each would store it, into a staged copy of the changes, which
// goes into the WAD as one transaction. The lumps the WAD has are stored into first and the
// lumps it lacks added behind them, each in the order of the names; each lump added after the
// first goes where the directory the one before it wrote starts, so that the run leaves one
// directory of its own. Were a picture moved to the end of the file by a store into its lump
// to come behind such a directory, that directory could no longer be written over.
int store_folder(const settings& options, const std::vector<folder_file>& folder,
                 const iwad_facts& iwad) {
  const std::string& path = options.wad_file;
  const bool new_wad = !wad_exists(path);
  std::unique_ptr<posix_wad_file> wad;
  wad_directory directory;
  if (!new_wad) {
    wad = open_named_wad(path, wad_mode::read_write);
    lock_and_recover(*wad, true);
    directory = read_directory(*wad, path);
  }
  const palette colors =
      working_palette(new_wad ? wad_facts{} : facts_of(*wad, directory), iwad, options);
  std::vector<loaded_file> loaded;
  loaded.reserve(folder.size());
  for (const folder_file& file : folder) {
    try {
      matched_image image = load_store_file(file.path, colors);
      encoded_columns columns = encode_columns(image.map, image.invis, image.width, image.height);
      // Only the columns are kept, each in a buffer of its own size: the pixels and the encoding
      // buffers would hold a whole folder in memory.
      image.map = {};
      image.invis = {};
      columns.compbuf.shrink_to_fit();
      loaded.push_back({file, std::move(image), std::move(columns)});
    } catch (const fatal_error& failure) {
      throw refused_file(failure, file.path);
    }
  }
  if (new_wad) {
    // Every lump of a new PWAD is added: a name the IWAD has as no picture refuses the folder
    // before the file is made.
    for (const loaded_file& one : loaded) {
      if (const auto& refusal = iwad.of(one.file.lump).not_a_picture) {
        throw refused_file(*refusal, one.file.path);
      }
    }
    wad = create_empty_pwad(path);
    lock_and_recover(*wad, true);
    directory = read_directory(*wad, path);
  }
  staged_wad staged(*wad);
  const auto store = [&](const loaded_file& one, const std::vector<bool>& never,
                         std::optional<std::size_t> index) {
    try {
      store_one(staged, directory, never, index, path, one.file.lump, one.image, one.columns, 0, 0,
                iwad.of(one.file.lump), staged.staged_from());
    } catch (const fatal_error& failure) {
      throw refused_file(failure, one.file.path);
    }
  };
  name_index names(directory);
  const auto lacking = std::stable_partition(
      loaded.begin(), loaded.end(),
      [&](const loaded_file& one) { return names.find(one.file.lump).has_value(); });
  // A store into a lump rewrites at most its own entry, which keeps every name in its place
  // and what never counts as a picture as it was: the entry alone is read again.
  std::vector<bool> never = never_pictures(directory);
  for (auto one = loaded.begin(); one != lacking; ++one) {
    const std::optional<std::size_t> index = names.find(one->file.lump);
    store(*one, never, index);
    if (!read_dir_entry(staged, directory.lump(*index).entry_offset, directory.entries[*index])) {
      directory = read_directory(staged, path);
      never = never_pictures(directory);
      names = name_index(directory);
    }
  }
  // A lump added changes the entries, and the directory is read again whole. The only names of
  // the folder it can hold by now are the markers that a sprite added before brought along
  // (S_START.ppm), which the store into them refuses; so the name is looked for by a scan of
  // the entries, without indexing the whole directory again for each lump.
  for (auto one = lacking; one != loaded.end(); ++one) {
    const std::optional<std::size_t> index = directory.find(one->file.lump);
    store(*one, index ? never_pictures(directory) : std::vector<bool>{}, index);
    directory = read_directory(staged, path);
  }
  const wad_journal::commit_result result = staged.commit();
  if (!result.committed()) {
    throw fatal_error(
        status_wad_write,
        format_message("Failed to store %s: %s: %s; %s\n", options.store_dir.c_str(),
                       step_text(result.failed), std::strerror(result.error),
                       result.wad_unchanged ? "the WAD is unchanged"
                                            : "rolling it back failed too, so the WAD is not as it "
                                              "was until the next run rolls it back from its "
                                              "journal"));
  }
  close_wad(*wad, true, options.store_dir);
  return flush_output();
}

}  // namespace

int run_on_named_wad(const settings& options) {
  const std::string& path = options.wad_file;
  const bool storing = !options.store_file.empty();
  const std::string graphic_name =
      options.graphic_name && !options.list ? upper_case(*options.graphic_name) : std::string();

  // The folder's files are listed first: the names are what the IWAD is asked about.
  const std::vector<folder_file> folder =
      options.store_dir.empty() ? std::vector<folder_file>{} : folder_pictures(options.store_dir);
  std::vector<std::string> asked;
  if (!graphic_name.empty()) asked.push_back(graphic_name);
  for (const folder_file& file : folder) asked.push_back(file.lump);
  const iwad_facts iwad =
      options.iwad_file.empty() ? iwad_facts{} : read_iwad(options.iwad_file, asked);
  if (!folder.empty()) return store_folder(options, folder, iwad);

  // A store into a FILE that does not exist makes it, once everything that can refuse the
  // store before a write has been checked.
  const bool new_wad = storing && !wad_exists(path);
  std::unique_ptr<posix_wad_file> wad;
  wad_directory directory;
  // A journal left by an interrupted change is rolled back under the lock, before anything is
  // read.
  if (!new_wad) {
    wad = open_named_wad(path, storing ? wad_mode::read_write : wad_mode::read_only);
    lock_and_recover(*wad, storing);
    directory = read_directory(*wad, path);
  }

  if (options.list) {
    if (!list_pictures(*wad, directory, 0, directory.entries.size(), name_wins::last, stdout)) {
      throw fatal_error(status_wad_write,
                        format_message("Failed to write the listing: %s\n", std::strerror(errno)));
    }
    close_wad(*wad, false, graphic_name);
    return flush_output();
  }

  const palette colors =
      working_palette(new_wad ? wad_facts{} : facts_of(*wad, directory), iwad, options);
  if (!options.extract_dir.empty()) {
    extract_folder(*wad, directory, options.names, options.extract_dir, options.png_folder,
                   colors, path);
    close_wad(*wad, false, graphic_name);
    return flush_output();
  }
  if (!options.extract_file.empty()) refuse_existing_output(options.extract_file);

  if (storing) {
    const matched_image image = load_store_file(options.store_file, colors);
    const encoded_columns columns =
        encode_columns(image.map, image.invis, image.width, image.height);
    if (new_wad) {
      // The lump is added: a name the IWAD has as no picture is refused before the file is made.
      if (const auto& refusal = iwad.of(graphic_name).not_a_picture) throw *refusal;
      // Another run may have made it meanwhile: its directory is read under the lock.
      wad = create_empty_pwad(path);
      lock_and_recover(*wad, true);
      directory = read_directory(*wad, path);
    }
    store_one(*wad, directory, never_pictures(directory), directory.find(graphic_name), path,
              graphic_name, image, columns, options.insert_x, options.insert_y,
              iwad.of(graphic_name));
    directory = read_directory(*wad, path);
  }
  if (!options.extract_file.empty()) {
    const named_picture source = find_picture(*wad, directory, graphic_name, path);
    extract_lump(*wad, graphic_name, source.lump, source.header, options.extract_file, colors);
  }
  if (options.verbose) {
    const named_picture shown = find_picture(*wad, directory, graphic_name, path);
    std::printf("size: %d x %d; insert point: %d,%d; allocation: %ld\n", shown.header.width,
                shown.header.height, shown.header.left_offset, shown.header.top_offset,
                static_cast<long>(shown.lump.entry.data_size));
  }
  close_wad(*wad, storing, graphic_name);
  return flush_output();
}

int list_game_wad() {
  const auto wad = open_locked_wad(false);
  const wad_directory directory = read_game_directory(*wad);
  // The range find_lump searches: from the first HELP1 to the first F_END behind it.
  std::size_t first = 0;
  while (first < directory.entries.size() && name_text(directory.entries[first]) != "HELP1") {
    ++first;
  }
  if (first == directory.entries.size()) {
    throw fatal_error(status_not_found, "Failed to locate start of entries\n");
  }
  std::size_t end = first;
  while (end < directory.entries.size() && name_text(directory.entries[end]) != "F_END") ++end;
  if (!list_pictures(*wad, directory, first, end, name_wins::first, stdout)) {
    throw fatal_error(status_wad_write,
                      format_message("Failed to write the listing: %s\n", std::strerror(errno)));
  }
  close_wad(*wad, false, "");
  return flush_output();
}

}  // namespace quillon
