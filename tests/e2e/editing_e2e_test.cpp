// SPDX-License-Identifier: GPL-2.0-or-later
// Editing the WAD with the sound editor in a real terminal: the first start's backup, a
// replacement from the file browser, saving and loading soundfiles, and the refusals. After
// each run the WAD and the written files are compared byte for byte with what the run must
// have left.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game_dir.h"
#include "kelvane_wad.h"
#include "temp_dir.h"
#include "tmux_session.h"
#include "wad_builder.h"

namespace {

namespace fs = std::filesystem;
using e2e::Game;
using e2e::FromColumn;
using e2e::TmuxSession;
using e2e::kMainScreen;
using e2e::kProceed;
using e2e::kDatSize;
using e2e::kDacSize;
using e2e::kFirstFileRow;
using e2e::kLastFileRow;
using wadtools::Bytes;
using wadtools::Slice;
using wadtools::WadKind;

constexpr std::size_t kFileColumn = 45;
constexpr std::size_t kInfoColumn = 37;

// Byte-for-byte equality, reported by the first offset at which the two differ.
testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
  const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (diff.first == actual.end() && diff.second == expected.end()) {
    return testing::AssertionSuccess();
  }
  const auto at = diff.first - actual.begin();
  auto failure = testing::AssertionFailure();
  failure << actual.size() << " bytes where " << expected.size() << " are due";
  if (diff.first != actual.end() && diff.second != expected.end()) {
    failure << "; first difference at offset " << at << ": " << int{*diff.first} << " instead of "
            << int{*diff.second};
  }
  return failure;
}

// Deterministic bytes that no sound of the synthesized WAD holds, none of them 0.
Bytes RawSound(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(1 + (i * 37 + seed) % 251);
  }
  return bytes;
}

// The WAD as a replacement of sound `number` by `file` must leave it: the Length bytes behind
// the sound's 8-byte header become the file's first bytes, filled with the silent level 128 when
// it is shorter.
Bytes Replaced(const wadtools::BuiltWad& built, int number, const Bytes& file) {
  Bytes wad = built.bytes;
  const auto first = static_cast<std::size_t>(built.layout.Position(number)) + 1;
  const auto length = static_cast<std::size_t>(built.layout.Length(number));
  for (std::size_t i = 0; i < length; ++i) wad[first + i] = i < file.size() ? file[i] : 128;
  return wad;
}

// Text written from column 5 of row 19 on; a long prompt goes on at the start of row 20.
std::string ReplacePrompt(TmuxSession& tmux) {
  std::string text = tmux.Row(19);
  if (FromColumn(text, 81).empty() && !FromColumn(text, 80).empty()) text += tmux.Row(20);
  return FromColumn(text, 5);
}

// The screen row on which the browser shows `name`, or nothing.
std::optional<int> BrowserRow(TmuxSession& tmux, const std::string& name) {
  for (int row = kFirstFileRow; row <= kLastFileRow; ++row) {
    const std::string shown = FromColumn(tmux.Row(row), kFileColumn + 1);
    if (shown.starts_with(name + " ")) return row;
  }
  return std::nullopt;
}

// Moves the browser's highlight from screen row `from` to the row that shows `name`.
testing::AssertionResult MoveBrowserTo(TmuxSession& tmux, int from, const std::string& name,
                                       int* now) {
  const std::optional<int> row = BrowserRow(tmux, name);
  if (!row) return testing::AssertionFailure() << name << " is not listed:\n" << tmux.Screen();
  for (int r = from; r < *row; ++r) tmux.Keys({"Down"});
  for (int r = from; r > *row; --r) tmux.Keys({"Up"});
  *now = *row;
  return testing::AssertionSuccess();
}

std::set<std::string> FileNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A sound lump as a Doom engine takes it from the WAD's directory: format 3, a sample rate,
// and a sample count that fits in the lump behind the 8-byte header.
struct EngineSound {
  std::uint16_t rate = 0;
  Bytes samples;
};

testing::AssertionResult ParseAsEngine(const Bytes& wad, const std::string& lump,
                                       EngineSound* sound) {
  if (wad.size() < 12 || (Slice(wad, 0, 4) != Bytes{'I', 'W', 'A', 'D'})) {
    return testing::AssertionFailure() << "no IWAD header";
  }
  const std::uint32_t count = wadtools::GetLe32(wad, 4);
  const std::uint32_t directory = wadtools::GetLe32(wad, 8);
  if (std::uint64_t{directory} + 16ull * count > wad.size()) {
    return testing::AssertionFailure() << "directory past the end";
  }
  // Like the engine's lookup by name, the last entry of that name counts.
  for (std::uint32_t i = count; i-- > 0;) {
    const std::size_t entry = directory + 16 * std::size_t{i};
    std::string name(wad.begin() + static_cast<std::ptrdiff_t>(entry + 8),
                     wad.begin() + static_cast<std::ptrdiff_t>(entry + 16));
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    if (name != lump) continue;
    const std::uint32_t offset = wadtools::GetLe32(wad, entry);
    const std::uint32_t size = wadtools::GetLe32(wad, entry + 4);
    if (std::uint64_t{offset} + size > wad.size() || size < 8) {
      return testing::AssertionFailure() << lump << " does not fit";
    }
    if (wadtools::GetLe16(wad, offset) != 3) {
      return testing::AssertionFailure() << lump << " is not of format 3";
    }
    sound->rate = wadtools::GetLe16(wad, offset + 2);
    const std::uint32_t samples = wadtools::GetLe32(wad, offset + 4);
    if (std::uint64_t{samples} + 8 > size) {
      return testing::AssertionFailure()
             << lump << " claims " << samples << " samples in " << size << " bytes";
    }
    sound->samples = Slice(wad, offset + 8, samples);
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << lump << " not in the directory";
}

struct Session {
  explicit Session(const Game& game) {
    tmux.Start({(game.dir.path() / "kelvane").string()}, game.dir.path());
  }
  TmuxSession tmux;
};

struct WadCase {
  const char* name;
  WadKind kind;
};

const WadCase kWadCases[] = {
    {"shareware 1.10", WadKind::kShareware110},
    {"commercial", WadKind::kCommercial},
};

TEST(EditingFirstStart, YesBacksUpTheSoundRegionsAndLeavesTheWadAlone) {
  for (const WadCase& c : kWadCases) {
    SCOPED_TRACE(c.name);
    Game game(c.kind, /*backed_up=*/false);
    const wadtools::BuiltWad built = testing_support::GameWad(c.kind);
    ASSERT_TRUE(SameBytes(built.bytes, game.wad));
    Session run(game);
    TmuxSession& tmux = run.tmux;
    ASSERT_TRUE(tmux.WaitFor(kProceed));
    EXPECT_NE(tmux.Screen().find("Kelvane will first make a backup of all your original sounds.\n"
                                 "This is REQUIRED!\n"
                                 "You must have at least 700K free to do this. Proceed? [Y/N]:"),
              std::string::npos)
        << tmux.Screen();
    tmux.Keys({"y"});
    if (c.kind == WadKind::kCommercial) {
      // The three lines stand for 2.5 s before the .DAC backup is made.
      ASSERT_TRUE(tmux.WaitFor("The additional commercial files will have a .DAC extension."));
      EXPECT_NE(tmux.Screen().find(
                    "Creating ORIGDOOM.DAT...DONE!\n"
                    "Since you have the COMMERCIAL version, there are 12 additional sounds.\n"
                    "These must also be saved. This is also REQUIRED!\n"
                    "The additional commercial files will have a .DAC extension.\n"),
                std::string::npos)
          << tmux.Screen();
    }
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    const std::size_t offset = wadtools::SoundOffsetOf(c.kind);
    EXPECT_EQ(offset, c.kind == WadKind::kCommercial ? 2891100u : 1268358u);
    EXPECT_TRUE(SameBytes(wadtools::ReadFileBytes(game.dir.path() / "ORIGDOOM.DAT"),
                          Slice(game.wad, offset, kDatSize)));
    const fs::path dac = game.dir.path() / "ORIGDOOM.DAC";
    if (c.kind == WadKind::kCommercial) {
      const auto start = static_cast<std::size_t>(built.layout.Position(49)) +
                         static_cast<std::size_t>(built.layout.Length(49)) + 363500;
      EXPECT_TRUE(SameBytes(wadtools::ReadFileBytes(dac), Slice(game.wad, start, kDacSize)));
    } else {
      EXPECT_FALSE(fs::exists(dac));
    }
    tmux.Keys({"q"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_TRUE(SameBytes(wadtools::ReadFileBytes(game.wad_path), game.wad));
  }
}

TEST(EditingFirstStart, NoHaltsReadablyWithCodeTwoAndWritesNothing) {
  for (const WadCase& c : kWadCases) {
    SCOPED_TRACE(c.name);
    Game game(c.kind, /*backed_up=*/false);
    const std::set<std::string> before = FileNames(game.dir.path());
    Session run(game);
    TmuxSession& tmux = run.tmux;
    ASSERT_TRUE(tmux.WaitFor(kProceed));
    tmux.Keys({"n"});
    EXPECT_EQ(tmux.WaitForExit(), 2);
    EXPECT_NE(tmux.Screen().find("Proceed? [Y/N]:Kelvane halted.\n"), std::string::npos)
        << tmux.Screen();
    EXPECT_EQ(FileNames(game.dir.path()), before);
    EXPECT_TRUE(SameBytes(wadtools::ReadFileBytes(game.wad_path), game.wad));
  }
}

TEST(EditingSession, ReplacesSavesAndRestoresTheOriginalSounds) {
  constexpr int kSound = 3;  // the third row of the sound list
  constexpr std::size_t kCutOff = 300;
  Game game(WadKind::kShareware110, /*backed_up=*/false);
  const wadtools::BuiltWad built = testing_support::GameWad(WadKind::kShareware110);
  const auto length = static_cast<std::size_t>(built.layout.Length(kSound));
  ASSERT_GT(length, 0u);
  const Bytes raw = RawSound(length + kCutOff, 7);
  wadtools::WriteFileBytes(game.dir.path() / "BANG.RAW", raw);
  const Bytes changed = Replaced(built, kSound, raw);
  const fs::path cwd = fs::canonical(game.dir.path());

  Session run(game);
  TmuxSession& tmux = run.tmux;
  ASSERT_TRUE(tmux.WaitFor(kProceed));
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  tmux.Keys({"Down", "Down", "Right"});
  int row = kFirstFileRow;
  ASSERT_TRUE(MoveBrowserTo(tmux, row, "BANG.RAW", &row));
  ASSERT_TRUE(tmux.WaitFor("it will be cut off by " + std::to_string(kCutOff) + " bytes."));
  EXPECT_EQ(FromColumn(tmux.Row(21), kInfoColumn), "You can replace this file, but");
  EXPECT_EQ(FromColumn(tmux.Row(22), kInfoColumn), "it will be cut off by 300 bytes.");

  tmux.Keys({"r"});
  ASSERT_TRUE(tmux.WaitFor("? [Y/N]:"));
  EXPECT_EQ(ReplacePrompt(tmux), "Replace Reload with " + (cwd / "BANG.RAW").string() + "? [Y/N]:");
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitForGone("? [Y/N]:"));

  // The replacement is seen through a soundfile saved from the changed WAD.
  tmux.Keys({"s"});
  ASSERT_TRUE(tmux.WaitFor("Enter Sound filename(.DAT/.DAC):"));
  tmux.Type("mysounds.dat");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("Enter Sound filename"));
  const Bytes saved = wadtools::ReadFileBytes(game.dir.path() / "MYSOUNDS.DAT");
  const std::size_t offset = wadtools::SoundOffsetOf(WadKind::kShareware110);
  EXPECT_TRUE(SameBytes(saved, Slice(changed, offset, kDatSize)));
  EXPECT_TRUE(SameBytes(wadtools::ReadFileBytes(game.wad_path), changed))
      << "only the Length bytes behind sound " << kSound << "'s header change";

  ASSERT_TRUE(MoveBrowserTo(tmux, row, "ORIGDOOM.DAT", &row));
  ASSERT_TRUE(tmux.WaitFor("  DOOM SOUND IMPORT FILE"));
  EXPECT_EQ(FromColumn(tmux.Row(21), kInfoColumn), "  DOOM SOUND IMPORT FILE");
  tmux.Keys({"l"});
  ASSERT_TRUE(tmux.WaitFor("Load Soundfile "));
  EXPECT_EQ(FromColumn(tmux.Row(20), 10),
            "Load Soundfile " + (cwd / "ORIGDOOM.DAT").string() + " [Y/N]:");
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitForGone("Load Soundfile "));
  EXPECT_TRUE(SameBytes(wadtools::ReadFileBytes(game.wad_path), game.wad));

  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_TRUE(SameBytes(wadtools::ReadFileBytes(game.wad_path), game.wad));
}

TEST(EditingSession, ReplacesFromASubdirectoryAndTheEngineStillReadsTheSound) {
  // The first commercial-only sound, with a file 3,000 bytes short of it: two blocks of 1,025
  // silent bytes (128) and 950 more follow the file's bytes.
  constexpr int kSound = 50;
  constexpr std::size_t kShort = 3000;
  Game game(WadKind::kCommercial, /*backed_up=*/true);
  const wadtools::BuiltWad built = testing_support::GameWad(WadKind::kCommercial);
  const auto length = static_cast<std::size_t>(built.layout.Length(kSound));
  ASSERT_GT(length, kShort);
  const Bytes raw = RawSound(length - kShort, 11);
  fs::create_directory(game.dir.path() / "SOUNDS");
  wadtools::WriteFileBytes(game.dir.path() / "SOUNDS" / "quiet.raw", raw);
  const fs::path cwd = fs::canonical(game.dir.path());

  EngineSound before;
  ASSERT_TRUE(ParseAsEngine(game.wad, "DSPLASMA", &before));

  Session run(game);
  TmuxSession& tmux = run.tmux;
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  for (int i = 1; i < kSound; ++i) tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitFor("*Plasma Rifle"));  // scrolled into view by the last Down
  tmux.Keys({"Right"});
  int row = kFirstFileRow;
  ASSERT_TRUE(MoveBrowserTo(tmux, row, "SOUNDS", &row));
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("quiet.raw"));
  ASSERT_TRUE(tmux.WaitForGone("DOOM.WAD"));
  row = kFirstFileRow;
  ASSERT_TRUE(MoveBrowserTo(tmux, row, "quiet.raw", &row));
  ASSERT_TRUE(tmux.WaitFor("You can replace this file."));
  tmux.Keys({"r"});
  ASSERT_TRUE(tmux.WaitFor("? [Y/N]:"));
  EXPECT_EQ(ReplacePrompt(tmux),
            "Replace *Plasma Rifle with " + (cwd / "SOUNDS" / "quiet.raw").string() + "? [Y/N]:");
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitForGone("? [Y/N]:"));
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);

  const Bytes wad = wadtools::ReadFileBytes(game.wad_path);
  EXPECT_TRUE(SameBytes(wad, Replaced(built, kSound, raw)));
  EngineSound after;
  ASSERT_TRUE(ParseAsEngine(wad, "DSPLASMA", &after));
  EXPECT_EQ(after.rate, before.rate);
  ASSERT_EQ(after.samples.size(), before.samples.size());
  EXPECT_TRUE(SameBytes(Slice(after.samples, 0, raw.size()), raw));
  EXPECT_EQ(Slice(after.samples, raw.size(), kShort), Bytes(kShort, 128));
  EXPECT_EQ(Slice(after.samples, length, after.samples.size() - length),
            Slice(before.samples, length, before.samples.size() - length))
      << "the samples past the sound's Length stay";
}

TEST(EditingRefusals, LeaveTheWadAndTheProgramDirectoryAsTheyWere) {
  // With the shareware WAD: a declined replacement, a save under a DAC name, the load of a .DAC
  // and of a .DAT one byte short.
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  wadtools::WriteFileBytes(game.dir.path() / "EXTRA.DAC", Bytes(kDacSize, 0x55));
  wadtools::WriteFileBytes(game.dir.path() / "SHORT.DAT", Bytes(kDatSize - 1, 0x66));
  const std::set<std::string> before = FileNames(game.dir.path());

  Session run(game);
  TmuxSession& tmux = run.tmux;
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  tmux.Keys({"Right"});
  int row = kFirstFileRow;
  ASSERT_TRUE(MoveBrowserTo(tmux, row, "SHORT.DAT", &row));
  ASSERT_TRUE(tmux.WaitFor("You can replace this file, but"));
  tmux.Keys({"r"});
  ASSERT_TRUE(tmux.WaitFor("? [Y/N]:"));
  tmux.Keys({"n"});
  ASSERT_TRUE(tmux.WaitForGone("? [Y/N]:"));

  tmux.Keys({"l"});
  ASSERT_TRUE(tmux.WaitFor("SHORT.DAT [Y/N]:"));
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor("Invalid .DAT file."));
  EXPECT_TRUE(FromColumn(tmux.Row(20), 5).starts_with("Invalid .DAT file.")) << tmux.Row(20);
  ASSERT_TRUE(tmux.WaitForGone("Invalid .DAT file."));

  ASSERT_TRUE(MoveBrowserTo(tmux, row, "EXTRA.DAC", &row));
  tmux.Keys({"Left"});  // the sound list loads the browser's file too
  tmux.Keys({"l"});
  ASSERT_TRUE(tmux.WaitFor("EXTRA.DAC [Y/N]:"));
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor("No commercial sounds."));
  EXPECT_TRUE(FromColumn(tmux.Row(20), 5).starts_with("No commercial sounds.")) << tmux.Row(20);
  ASSERT_TRUE(tmux.WaitForGone("No commercial sounds."));

  tmux.Keys({"s"});
  ASSERT_TRUE(tmux.WaitFor("Enter Sound filename(.DAT/.DAC):"));
  tmux.Type("extra2.dac");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("No commercial sounds."));
  ASSERT_TRUE(tmux.WaitForGone("No commercial sounds."));

  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(FileNames(game.dir.path()), before);
  EXPECT_TRUE(
      SameBytes(wadtools::ReadFileBytes(game.dir.path() / "EXTRA.DAC"), Bytes(kDacSize, 0x55)));
  EXPECT_TRUE(SameBytes(wadtools::ReadFileBytes(game.wad_path), game.wad));
}

}  // namespace
