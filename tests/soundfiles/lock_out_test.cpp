// SPDX-License-Identifier: GPL-2.0-or-later
// A load writes only a soundfile after which the sample search still finds every sound of the
// table where the table has it; any other is refused with the timed message of its kind and the
// WAD stays byte for byte as it was, so the next start goes through. Soundfiles saved from the
// same WAD, also after replacements, always load.
#include <gtest/gtest.h>

#include <functional>

#include "game_fixture.h"

namespace soundfiles_test {
namespace {

struct SoundfileCase {
  std::string what;
  WadKind kind;  // the WAD loaded into
  bool dac;
  std::function<Bytes(Game&)> make;
  bool loads;
};

// The soundfile that a save of `kind`'s own WAD makes.
Bytes SavedFrom(WadKind kind, bool dac) {
  Game source(kind);
  if (dac) {
    source.k.SaveExtraSounds("S.DAC");
    return source.Read(source.dir.path() / "S.DAC");
  }
  source.k.SaveBaseSounds("S.DAT");
  return source.Read(source.dir.path() / "S.DAT");
}

// A soundfile of `game`'s WAD with new samples, in which `change` then alters bytes by their
// offset in the WAD.
std::function<Bytes(Game&)> Altered(bool dac,
                                    std::function<void(Game&, Bytes&, std::int64_t)> change) {
  return [dac, change](Game& game) {
    const std::int64_t start = dac ? game.DacStart() : game.k.SoundOffset;
    Bytes file =
        WithNewSamples(game, start, dac ? kelvane::kDacFileSize : kelvane::kDatFileSize, 4);
    change(game, file, start);
    return file;
  };
}

// Byte `offset` from sound `number`'s Position (0x11 of the pattern is at -5, c1 at -2).
std::function<void(Game&, Bytes&, std::int64_t)> SetByte(int number, int offset,
                                                         std::uint8_t value) {
  return [=](Game& game, Bytes& file, std::int64_t start) {
    file.at(static_cast<std::size_t>(game.k.Sounds[number].Position + offset - start)) = value;
  };
}

// Sound `number`'s Length changed by 256 x `step`.
std::function<void(Game&, Bytes&, std::int64_t)> AddToC1(int number, int step) {
  return [=](Game& game, Bytes& file, std::int64_t start) {
    std::uint8_t& c1 =
        file.at(static_cast<std::size_t>(game.k.Sounds[number].Position - 2 - start));
    c1 = static_cast<std::uint8_t>(c1 + step);
  };
}

const auto kNoChange = [](Game&, Bytes&, std::int64_t) {};

std::vector<SoundfileCase> Cases() {
  using K = WadKind;
  return {
      {"499,712 zero bytes", K::kShareware110, false,
       [](Game&) { return Bytes(kelvane::kDatFileSize, 0); }, false},
      {"499,712 zero bytes", K::kCommercial, false,
       [](Game&) { return Bytes(kelvane::kDatFileSize, 0); }, false},
      {"saved from this WAD", K::kShareware099, false,
       [](Game&) { return SavedFrom(K::kShareware099, false); }, true},
      {"this WAD with new samples", K::kShareware110, false, Altered(false, kNoChange), true},
      {"the pattern of sound 20 broken", K::kShareware110, false,
       Altered(false, SetByte(20, -5, 0x12)), false},
      {"the pattern of sound 49 broken", K::kCommercial, false,
       Altered(false, SetByte(49, -5, 0x12)), false},
      {"sound 7 longer by 256", K::kShareware099, false,
       Altered(false,
               [](Game& game, Bytes& file, std::int64_t start) {
                 ++file.at(static_cast<std::size_t>(game.k.Sounds[7].Position - 2 - start));
               }),
       false},
      // The search still finds 49 sounds, all where they were, but sound 10 shorter.
      {"sound 10 shorter by 256", K::kShareware110, false, Altered(false, AddToC1(10, -1)), false},
      {"a header of 00 11 2B in sound 3's gap", K::kShareware110, false,
       Altered(false,
               [](Game& game, Bytes& file, std::int64_t start) {
                 const auto at = static_cast<std::size_t>(game.k.Sounds[3].Position +
                                                          game.k.Sounds[3].Length - start);
                 file.at(at) = 0x00;
                 file.at(at + 1) = 0x11;
                 file.at(at + 2) = 0x2B;
               }),
       false},
      // The builder lays the 49 base sounds out alike from every version's sound offset, so the
      // soundfiles of the other versions find every sound where this WAD has it.
      {"saved from shareware 0.99", K::kShareware110, false,
       [](Game&) { return SavedFrom(K::kShareware099, false); }, true},
      {"saved from shareware 1.10", K::kShareware099, false,
       [](Game&) { return SavedFrom(K::kShareware110, false); }, true},
      {"saved from the commercial WAD", K::kShareware110, false,
       [](Game&) { return SavedFrom(K::kCommercial, false); }, true},
      {"142,336 zero bytes", K::kCommercial, true,
       [](Game&) { return Bytes(kelvane::kDacFileSize, 0); }, false},
      {"saved from this WAD", K::kCommercial, true,
       [](Game&) { return SavedFrom(K::kCommercial, true); }, true},
      {"this WAD with new samples", K::kCommercial, true, Altered(true, kNoChange), true},
      {"the pattern of sound 55 broken", K::kCommercial, true, Altered(true, SetByte(55, -4, 0x2C)),
       false},
      {"the pattern of sound 61 broken", K::kCommercial, true, Altered(true, SetByte(61, -6, 0x01)),
       false},
      {"sound 56 shorter by 256", K::kCommercial, true, Altered(true, AddToC1(56, -1)), false},
      // The first byte of sound 50's header (its format) is not part of the pattern.
      {"one zero byte", K::kCommercial, true, [](Game&) { return Bytes{0}; }, true},
      {"a 2,048-byte start of this WAD's region with the pattern of sound 50 broken",
       K::kCommercial, true,
       [](Game& game) {
         Bytes file = Slice(game.Original(), game.DacStart(), 2048);
         file.at(static_cast<std::size_t>(game.k.Sounds[50].Position - 5 - game.DacStart())) = 0x10;
         return file;
       },
       false},
  };
}

TEST(LoadKeepsTheSoundTable, RefusedSoundfilesLeaveTheWadAndTheNextStartFine) {
  for (const SoundfileCase& c : Cases()) {
    SCOPED_TRACE(KindName(c.kind) + (c.dac ? ", .DAC " : ", .DAT ") + c.what);
    Game game(c.kind);
    game.Write(game.dir.path() / "ORIGDOOM.DAT", Bytes(16, 1));
    const Bytes file = c.make(game);
    const std::string path = game.dir.dir() + (c.dac ? "TRY.DAC" : "TRY.DAT");
    game.Write(path, file);
    game.screen.GotoXY(1, 20);
    game.screen.Write(std::string(80, 'x'));
    if (c.dac) {
      game.k.LoadDacFile(path);
    } else {
      game.k.LoadDatFile(path);
    }

    Bytes expected = game.Original();
    if (c.loads) {
      std::copy(file.begin(), file.end(),
                expected.begin() + (c.dac ? game.DacStart() : game.k.SoundOffset));
      EXPECT_TRUE(game.clock.delays.empty());
      EXPECT_EQ(game.screen.RowText(20), std::string(80, 'x'));
    } else {
      EXPECT_TRUE(game.files.WritesTo(game.wad_path).empty());
      EXPECT_EQ(game.clock.delays, std::vector<int>{1500});
      ASSERT_EQ(game.clock.at_delay.size(), 1u);
      EXPECT_EQ(Span(game.clock.at_delay[0], 5, 20, 18),
                c.dac ? "Invalid .DAC file." : "Invalid .DAT file.");
      EXPECT_EQ(game.screen.RowText(20), "xxxx" + std::string(19, ' ') + std::string(57, 'x'));
    }
    EXPECT_TRUE(game.Wad() == expected);

    const LaterStart later = StartAgain(game, "");
    EXPECT_EQ(later.runtime_error, 0) << later.screen;
    EXPECT_EQ(later.end_code, -1);
    EXPECT_TRUE(later.table == BuiltTable(c.kind));
  }
}

// The builder gives every version's base region the same bytes from its own sound offset, so a
// .DAT saved from one version is byte for byte the one of the others: its load is accepted and
// changes nothing, so it writes nothing, not even a journal.
TEST(LoadKeepsTheSoundTable, TheBuildersVersionsShareTheirDatBytes) {
  const Bytes dat = SavedFrom(WadKind::kShareware110, false);
  EXPECT_TRUE(SavedFrom(WadKind::kShareware099, false) == dat);
  EXPECT_TRUE(SavedFrom(WadKind::kCommercial, false) == dat);
  Game game(WadKind::kShareware099);
  game.Write(game.dir.path() / "OTHER.DAT", dat);
  game.k.LoadDatFile(game.dir.dir() + "OTHER.DAT");
  EXPECT_TRUE(game.clock.delays.empty());
  EXPECT_EQ(game.files.writes.size(), 0u);
  EXPECT_TRUE(Transactions(game, 0));
  EXPECT_TRUE(game.Wad() == game.Original());
}

// Replacements change samples only, so what is saved after them loads again, and restores them
// after the original sounds were loaded over them.
TEST(LoadKeepsTheSoundTable, SoundfilesSavedAfterReplacementsLoadAgain) {
  for (WadKind kind : kAllKinds) {
    SCOPED_TRACE(KindName(kind));
    Game game(kind);
    const bool commercial = kind == WadKind::kCommercial;
    game.k.SaveBaseSounds("ORIGDOOM.DAT");
    if (commercial) game.k.SaveExtraSounds("ORIGDOOM.DAC");
    const std::string raw = game.dir.dir() + "NEW.RAW";
    const struct {
      int sound;
      Bytes file;
    } replacements[] = {
        {1, Bytes(100000, 0)},  // every sample, the last included, 0
        {2, {}},
        {25, Pattern(3000, 1)},
        {49, Bytes(5, 0x11)},
        {commercial ? 61 : 48, Pattern(70000, 2)},
    };
    for (const auto& r : replacements) {
      game.Write(raw, r.file);
      game.k.Sounds.CurrentSound = static_cast<std::uint8_t>(r.sound);
      game.keys.Type("y");
      game.k.ReplaceSoundWith(raw);
    }
    const Bytes replaced = game.Wad();
    ASSERT_FALSE(replaced == game.Original());
    game.k.SaveBaseSounds("MINE.DAT");
    if (commercial) game.k.SaveExtraSounds("MINE.DAC");

    game.k.LoadDatFile(game.dir.dir() + "ORIGDOOM.DAT");
    if (commercial) game.k.LoadDacFile(game.dir.dir() + "ORIGDOOM.DAC");
    EXPECT_TRUE(game.Wad() == game.Original());
    game.k.LoadDatFile(game.dir.dir() + "MINE.DAT");
    if (commercial) game.k.LoadDacFile(game.dir.dir() + "MINE.DAC");
    EXPECT_TRUE(game.Wad() == replaced);
    EXPECT_TRUE(game.clock.delays.empty());
    EXPECT_TRUE(StartAgain(game, "").table == BuiltTable(kind));
  }
}

}  // namespace
}  // namespace soundfiles_test
