// SPDX-License-Identifier: GPL-2.0-or-later
// make_demo_game: fills a directory with a demo game for the two editors: a DOOM1.WAD (or
// DOOM.WAD) laid out as the shipped game files, with Freedoom's sounds and pictures when
// Freedoom is installed and synthesized ones otherwise, and the guide KELVANE.DOC.
//
// Running it again brings the directory up to date: files whose bytes are already right are
// left untouched, others are rewritten, the WAD of the other kind is removed (the sound editor
// would prefer a DOOM.WAD to a fresh DOOM1.WAD), and backups ORIGDOOM.DAT/.DAC that no longer
// hold the new WAD's sound regions are removed so that the sound editor makes fresh ones. A
// WAD that holds game levels is a real game's file and is never replaced or removed.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "demo_content.h"
#include "kelvane_doc.h"
#include "kelvane_wad.h"
#include "sound_lumps.h"
#include "wad_builder.h"
#include "wad_reader.h"

namespace fs = std::filesystem;
using namespace wadtools;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kDefaultFreedoom = "/usr/share/games/doom/freedoom1.wad";
constexpr const char* kUsage =
    "usage: make_demo_game DIR [--kind shareware|shareware-0.99|commercial]\n"
    "                          [--freedoom PATH | --synthesized]\n";
constexpr std::size_t kDatSize = 499712;
constexpr std::size_t kDacSize = 142336;

struct Options {
  fs::path dir;
  WadKind kind = WadKind::kShareware110;
  std::optional<fs::path> freedoom;
  bool synthesized = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool have_dir = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(word + " needs a value");
      return argv[++i];
    };
    if (word == "--kind") {
      const std::string kind = value();
      if (kind == "shareware") {
        options.kind = WadKind::kShareware110;
      } else if (kind == "shareware-0.99") {
        options.kind = WadKind::kShareware099;
      } else if (kind == "commercial") {
        options.kind = WadKind::kCommercial;
      } else {
        throw UsageError("unknown kind " + kind);
      }
    } else if (word == "--freedoom") {
      options.freedoom = value();
    } else if (word == "--synthesized") {
      options.synthesized = true;
    } else if (word.starts_with("-") || have_dir) {
      throw UsageError("unexpected argument " + word);
    } else {
      options.dir = word;
      have_dir = true;
    }
  }
  if (!have_dir) throw UsageError("no directory given");
  if (options.synthesized && options.freedoom) {
    throw UsageError("--freedoom and --synthesized exclude each other");
  }
  return options;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The entries of `dir` named `name` in any case of its letters: the sound editor finds its
// files that way, so every variant counts.
std::vector<fs::path> FindAnyCase(const fs::path& dir, const std::string& name) {
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (Upper(entry.path().filename().string()) == name) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The names of the game's level markers: ExMy (Doom) and MAPxx (Doom II).
bool IsLevelName(const std::string& name) {
  const auto digit = [](char c, char low) { return c >= low && c <= '9'; };
  if (name.size() == 4) {
    return name[0] == 'E' && digit(name[1], '1') && name[2] == 'M' && digit(name[3], '1');
  }
  return name.size() == 5 && name.starts_with("MAP") && digit(name[3], '0') && digit(name[4], '0');
}

bool HoldsGameLevels(const fs::path& path) {
  try {
    const WadReader wad = WadReader::FromFile(path);
    return std::any_of(wad.Lumps().begin(), wad.Lumps().end(),
                       [](const LumpInfo& lump) { return IsLevelName(lump.name); });
  } catch (const WadFormatError&) {
    return false;  // not a WAD at all, so not a game's file either
  }
}

bool SameBytes(const fs::path& path, const Bytes& bytes) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) != bytes.size()) {
    return false;
  }
  return ReadFileBytes(path) == bytes;
}

// Writes through a temporary file and a rename, so that an interrupted run never leaves a
// half-written WAD under the game's name.
void ReplaceFile(const fs::path& path, const Bytes& bytes) {
  fs::path temporary = path;
  temporary += ".tmp";
  WriteFileBytes(temporary, bytes);
  fs::rename(temporary, path);
}

// Writes `bytes` under `name` (keeping the case of an existing file of that name) unless the
// file already holds them; removes further case variants.
void UpdateFile(const fs::path& dir, const std::string& name, const Bytes& bytes,
                const std::string& what) {
  std::vector<fs::path> existing = FindAnyCase(dir, name);
  const fs::path target = existing.empty() ? dir / name : existing.front();
  for (std::size_t i = 1; i < existing.size(); ++i) {
    fs::remove(existing[i]);
    std::cout << existing[i].string() << ": removed (another case of " << name << ")\n";
  }
  if (SameBytes(target, bytes)) {
    std::cout << target.string() << ": up to date" << what << "\n";
  } else {
    ReplaceFile(target, bytes);
    std::cout << target.string() << ": written" << what << "\n";
  }
}

// Removes backups that are not the new WAD's region: they were made from another WAD.
void DropStaleBackups(const fs::path& dir, const std::string& name, const Bytes& region) {
  for (const fs::path& backup : FindAnyCase(dir, name)) {
    if (SameBytes(backup, region)) continue;
    fs::remove(backup);
    std::cout << backup.string() << ": removed (made from another WAD)\n";
  }
}

std::vector<ContentSource> OpenSources(const Options& options) {
  std::vector<ContentSource> sources;
  if (options.synthesized) return sources;
  const fs::path primary = options.freedoom.value_or(kDefaultFreedoom);
  if (!fs::exists(primary)) {
    if (options.freedoom) throw Refusal(primary.string() + ": no such file");
    std::cout << "Freedoom not found at " << primary.string()
              << "; using synthesized sounds and pictures\n";
    return sources;
  }
  sources.push_back({primary.filename().string(), WadReader::FromFile(primary)});
  // Freedoom's second IWAD fills in sounds that the first lacks.
  const fs::path second = primary.parent_path() / "freedoom2.wad";
  std::error_code error;
  if (fs::exists(second) && !fs::equivalent(primary, second, error)) {
    sources.push_back({second.filename().string(), WadReader::FromFile(second)});
  }
  return sources;
}

std::string KindText(WadKind kind) {
  switch (kind) {
    case WadKind::kShareware099:
      return "shareware 0.99";
    case WadKind::kShareware110:
      return "shareware 1.10";
    case WadKind::kCommercial:
      break;
  }
  return "commercial";
}

void ReportContent(const GatheredContent& gathered, WadKind kind, bool have_sources) {
  const int count = SoundCountOf(kind);
  std::vector<std::string> labels;
  for (int i = 0; i < count; ++i) {
    if (std::find(labels.begin(), labels.end(), gathered.sound_origins[i]) == labels.end()) {
      labels.push_back(gathered.sound_origins[i]);
    }
  }
  std::cout << "Sounds:";
  for (const std::string& label : labels) {
    std::cout << " "
              << std::count(gathered.sound_origins.begin(), gathered.sound_origins.begin() + count,
                            label)
              << (label == "synthesized" ? " " : " from ") << label
              << (label == labels.back() ? "\n" : ",");
  }
  for (int i = 0; i < count; ++i) {
    if (have_sources && gathered.sound_origins[i] == "synthesized") {
      std::cout << "  sound " << i + 1 << " (" << doom::kSoundLumps[i]
                << ") is synthesized: no usable lump\n";
    }
  }
  std::cout << "Pictures: " << gathered.content.pictures.size()
            << (gathered.picture_origin == "synthesized" ? " " : " from ")
            << gathered.picture_origin << "\n";
}

int Run(const Options& options) {
  const std::vector<ContentSource> sources = OpenSources(options);
  const GatheredContent gathered = GatherDemoContent(sources);
  ReportContent(gathered, options.kind, !sources.empty());
  const BuiltWad built = BuildKelvaneWad(options.kind, gathered.content);

  const bool commercial = options.kind == WadKind::kCommercial;
  const std::string wad_name = commercial ? "DOOM.WAD" : "DOOM1.WAD";
  const std::string other_name = commercial ? "DOOM1.WAD" : "DOOM.WAD";
  fs::create_directories(options.dir);
  for (const std::string& name : {wad_name, other_name}) {
    for (const fs::path& path : FindAnyCase(options.dir, name)) {
      if (HoldsGameLevels(path)) {
        throw Refusal(path.string() + " holds game levels: a real game's WAD is not replaced");
      }
    }
  }

  UpdateFile(options.dir, wad_name, built.bytes,
             " (" + KindText(options.kind) + ", " + std::to_string(built.bytes.size()) + " bytes)");
  for (const fs::path& path : FindAnyCase(options.dir, other_name)) {
    fs::remove(path);
    std::cout << path.string() << ": removed (the other kind of WAD)\n";
  }
  const std::uint32_t sound_offset = SoundOffsetOf(options.kind);
  DropStaleBackups(options.dir, "ORIGDOOM.DAT", Slice(built.bytes, sound_offset, kDatSize));
  if (commercial) {
    const std::size_t dac_start = static_cast<std::size_t>(built.layout.Position(49)) +
                                  static_cast<std::size_t>(built.layout.Length(49)) +
                                  kCommercialGap;
    DropStaleBackups(options.dir, "ORIGDOOM.DAC", Slice(built.bytes, dac_start, kDacSize));
  }
  const std::string_view doc = KelvaneDocText();
  UpdateFile(options.dir, "KELVANE.DOC", Bytes(doc.begin(), doc.end()), "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(ParseOptions(argc, argv));
  } catch (const UsageError& error) {
    std::cerr << "make_demo_game: " << error.what() << "\n" << kUsage;
    return kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "make_demo_game: " << error.what() << "\n";
    return kExitFailure;
  }
}
