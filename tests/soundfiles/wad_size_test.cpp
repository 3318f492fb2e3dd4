// SPDX-License-Identifier: GPL-2.0-or-later
// The WAD never changes its size. On WADs cut short at telling places (as a damaged WAD whose
// last sound runs past its end, or one cut while the program runs), every path that writes
// (replacing the first and the last sound, loading a .DAT and a .DAC, the backup) and the saves
// either do their whole work inside the WAD or refuse: a write that would reach past the end is
// refused with a timed message before anything is written, a save or backup that cannot read its
// whole region ends with error 100 and leaves no file.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>

#include "dos_error.h"
#include "game_fixture.h"

namespace soundfiles_test {
namespace {

// What a path did. W: wrote into the WAD; P: refused, past the end; I: refused, the sounds would
// not be found; R: run-time error 100 and no file; S: the soundfiles made whole; -: not run.
enum Path { kReplaceFirst, kReplaceLast, kLoadDat, kLoadDac, kBackup, kSaveDat, kSaveDac };
constexpr int kPaths = 7;
const char* const kPathNames[kPaths] = {
    "replace sound 1", "replace the last sound", "load .DAT", "load .DAC", "backup", "save .DAT",
    "save .DAC"};

struct CutCase {
  std::string what;
  WadKind kind;
  std::function<std::int64_t(const Game&)> cut;  // the WAD's new size
  std::string outcomes;                          // one letter per path
};

std::int64_t LastEnd(const Game& game) {
  const kelvane::SoundEntry& last = game.k.Sounds[game.k.Sounds.SoundCount];
  return std::int64_t{last.Position} + last.Length;
}

std::vector<CutCase> Cases() {
  using K = WadKind;
  const auto whole = [](const Game& game) {
    return static_cast<std::int64_t>(game.Original().size());
  };
  const auto in_last = [](const Game& game) {
    return game.k.Sounds[game.k.Sounds.SoundCount].Position +
           game.k.Sounds[game.k.Sounds.SoundCount].Length / 2;
  };
  const auto after_last = [](const Game& game) { return LastEnd(game) + 1; };
  const auto one_short = [](const Game& game) { return LastEnd(game); };
  const auto in_30 = [](const Game& game) {
    return std::int64_t{game.k.Sounds[30].Position} + 100;
  };
  const auto at_offset = [](const Game& game) { return std::int64_t{game.k.SoundOffset}; };
  const auto in_gap = [](const Game& game) { return game.End49() + 1000; };
  return {
      {"whole", K::kShareware110, whole, "WWW-SS-"},
      {"cut inside the last sound", K::kShareware110, in_last, "WPP-RR-"},
      {"cut right behind the last sound", K::kShareware110, after_last, "WWP-SS-"},
      {"cut one byte into the last sound", K::kShareware110, one_short, "WPP-RR-"},
      {"cut inside sound 30", K::kShareware099, in_30, "WPP-RR-"},
      {"cut at the sound offset", K::kShareware099, at_offset, "PPP-RR-"},
      {"whole", K::kCommercial, whole, "WWWWSSS"},
      {"cut inside the last sound", K::kCommercial, in_last, "WPWPRSR"},
      {"cut right behind the last sound", K::kCommercial, after_last, "WWWPSSS"},
      {"cut one byte into the last sound", K::kCommercial, one_short, "WPWPRSR"},
      {"cut in the gap", K::kCommercial, in_gap, "WPIPRSR"},
      {"cut inside sound 30", K::kCommercial, in_30, "WPPPRRR"},
  };
}

// The soundfiles saved from each kind's whole WAD.
const Bytes& Saved(WadKind kind, bool dac) {
  static std::map<std::pair<WadKind, bool>, Bytes> cache;
  auto it = cache.find({kind, dac});
  if (it == cache.end()) {
    Game source(kind);
    const std::string name = dac ? "S.DAC" : "S.DAT";
    if (dac) {
      source.k.SaveExtraSounds(name);
    } else {
      source.k.SaveBaseSounds(name);
    }
    it = cache.emplace(std::make_pair(kind, dac), source.Read(source.dir.path() / name)).first;
  }
  return it->second;
}

// The soundfile that a save of the region from `start` to `end` makes from `wad`: the blocks of
// 1,024 bytes up to the one that passes `end`, as far as the WAD goes.
Bytes SavedRegion(const Bytes& wad, std::int64_t start, std::int64_t end) {
  const std::int64_t extent = ((end - start) / 1024 + 1) * 1024;
  return Slice(wad, start,
               std::min<std::int64_t>(extent, static_cast<std::int64_t>(wad.size()) - start));
}

void RunPath(Game& game, Path path, int* error) {
  const std::string raw = game.dir.dir() + "NEW.RAW";
  try {
    switch (path) {
      case kReplaceFirst:
      case kReplaceLast: {
        const int number = path == kReplaceFirst ? 1 : game.k.Sounds.SoundCount;
        const auto length = static_cast<std::size_t>(game.k.Sounds[number].Length);
        game.Write(raw, Pattern(path == kReplaceFirst ? length / 2 : length + 99, 3));
        game.k.Sounds.CurrentSound = static_cast<std::uint8_t>(number);
        game.keys.Type("y");
        game.k.ReplaceSoundWith(raw);
        break;
      }
      case kLoadDat:
      case kLoadDac: {
        const bool dac = path == kLoadDac;
        const std::string file = game.dir.dir() + (dac ? "WHOLE.DAC" : "WHOLE.DAT");
        game.Write(file, Saved(game.kind, dac));
        if (dac) {
          game.k.LoadDacFile(file);
        } else {
          game.k.LoadDatFile(file);
        }
        break;
      }
      case kBackup:
        game.keys.Type("y");
        game.k.BackupSounds();
        break;
      case kSaveDat:
        game.k.SaveBaseSounds("MINE.DAT");
        break;
      case kSaveDac:
        game.k.SaveExtraSounds("MINE.DAC");
        break;
    }
  } catch (const platform::RuntimeError& e) {
    *error = e.Code();
  }
}

// The WAD as the path must have written it.
Bytes Written(const Game& game, Path path, const Bytes& before) {
  Bytes wad = before;
  if (path == kReplaceFirst || path == kReplaceLast) {
    const int number = path == kReplaceFirst ? 1 : game.k.Sounds.SoundCount;
    const Bytes file = game.Read(game.dir.path() / "NEW.RAW");
    const std::int64_t first = std::int64_t{game.k.Sounds[number].Position} + 1;
    for (std::int64_t i = 0; i < game.k.Sounds[number].Length; ++i) {
      wad[first + i] = i < static_cast<std::int64_t>(file.size()) ? file[i] : 128;
    }
  } else {
    const Bytes& file = Saved(game.kind, path == kLoadDac);
    std::copy(file.begin(), file.end(),
              wad.begin() + (path == kLoadDac ? game.DacStart() : game.k.SoundOffset));
  }
  return wad;
}

// One WAD of the table, with every path in turn.
class WadSize : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WadSize, NeverChangesWhateverWrites) {
  const CutCase c = Cases().at(GetParam());
  ASSERT_EQ(c.outcomes.size(), static_cast<std::size_t>(kPaths));
  for (int p = 0; p < kPaths; ++p) {
    const char outcome = c.outcomes[p];
    if (outcome == '-') continue;
    const Path path = static_cast<Path>(p);
    SCOPED_TRACE(KindName(c.kind) + ", " + c.what + ", " + kPathNames[p] + ": " + outcome);
    Game game(c.kind);
    game.Write(game.wad_path, Slice(game.Wad(), 0, c.cut(game)));
    const Bytes before = game.Wad();
    const std::vector<std::string> names = game.Names();
    int error = 0;
    RunPath(game, path, &error);
    const Bytes after = game.Wad();
    ASSERT_EQ(after.size(), before.size());
    const std::vector<std::size_t> no_writes;

    switch (outcome) {
      case 'W':
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(after == Written(game, path, before));
        break;
      case 'P':
      case 'I': {
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(after == before);
        EXPECT_EQ(game.files.WritesTo(game.wad_path), no_writes);
        ASSERT_EQ(game.clock.at_delay.size(), 1u);
        const std::string message =
            outcome == 'P' ? std::string(kelvane::kPastWadEnd) : "Invalid .DAT file.";
        EXPECT_EQ(Span(game.clock.at_delay[0], 5, 20, static_cast<int>(message.size())), message);
        EXPECT_EQ(Span(game.screen, 5, 20, static_cast<int>(message.size())),
                  std::string(message.size(), ' '));
        break;
      }
      case 'R': {
        EXPECT_EQ(error, 100);
        EXPECT_TRUE(after == before);
        EXPECT_EQ(game.Names(), names);
        break;
      }
      case 'S': {
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(after == before);
        const bool backup = path == kBackup;
        if (backup || path == kSaveDat) {
          EXPECT_TRUE(game.Read(game.dir.path() / (backup ? "ORIGDOOM.DAT" : "MINE.DAT")) ==
                      SavedRegion(before, game.k.SoundOffset, game.End49()));
        }
        if ((backup && c.kind == WadKind::kCommercial) || path == kSaveDac) {
          EXPECT_TRUE(game.Read(game.dir.path() / (backup ? "ORIGDOOM.DAC" : "MINE.DAC")) ==
                      SavedRegion(before, game.DacStart(), game.End61()));
        }
        break;
      }
      default:
        FAIL() << "no such outcome";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, WadSize, ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const auto& info) {
                           const CutCase c = Cases().at(info.param);
                           std::string name = KindName(c.kind);
                           bool word_start = true;  // the name in CamelCase
                           for (const char ch : c.what) {
                             const auto u = static_cast<unsigned char>(ch);
                             if (std::isalnum(u)) {
                               name += static_cast<char>(word_start ? std::toupper(u) : u);
                             }
                             word_start = ch == ' ';
                           }
                           return name;
                         });

// A damaged DOOM.WAD (accepted at any size) whose last sound runs past its end: the start-up's
// search finds every sound, and replacing that sound is refused before anything is written.
TEST(WadSizeAtStart, DamagedWadFromTheStartUp) {
  Game game(WadKind::kCommercial);
  const std::int64_t cut = game.k.Sounds[61].Position + 10;
  game.Write(game.wad_path, Slice(game.Wad(), 0, cut));
  game.Write(game.dir.path() / "ORIGDOOM.DAT", Bytes(16, 1));
  const LaterStart later = StartAgain(game, "");
  ASSERT_EQ(later.runtime_error, 0) << later.screen;
  EXPECT_TRUE(later.table == BuiltTable(WadKind::kCommercial));
  const Bytes before = game.Wad();
  int error = 0;
  RunPath(game, kReplaceLast, &error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(game.Wad() == before);
  EXPECT_EQ(game.clock.delays, std::vector<int>{1500});
}

}  // namespace
}  // namespace soundfiles_test
