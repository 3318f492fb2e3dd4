// SPDX-License-Identifier: GPL-2.0-or-later
// Saving the sound regions under a typed name and loading soundfiles back into the WAD.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "dos_error.h"
#include "game_fixture.h"

namespace soundfiles_test {
namespace {

// The typed name, ended by Enter.
void TypeName(Game& game, const std::string& name) {
  game.keys.Type(name);
  game.keys.Press(platform::kKeyEnter);
}

void ExpectSaveLineErased(const Game& game) {
  EXPECT_EQ(Span(game.screen, 10, 20, 52), std::string(52, ' '));
  EXPECT_EQ(game.screen.At(10, 20).Fg, 15);
  EXPECT_EQ(game.screen.WhereY(), 21);
  EXPECT_EQ(game.screen.WhereX(), 1);
}

TEST(SaveSoundfile, TypedNameChoosesTheRegion) {
  struct Case {
    WadKind kind;
    std::string typed;
    std::string saved;  // "" = nothing saved
    bool dac;
  };
  const Case cases[] = {
      {WadKind::kShareware099, "sounds.dat", "SOUNDS.DAT", false},
      {WadKind::kCommercial, "sounds.dat", "SOUNDS.DAT", false},
      {WadKind::kCommercial, "Extra.Dac", "EXTRA.DAC", true},
      {WadKind::kCommercial, "a.b.dat", "A.B.DAT", false},
      {WadKind::kCommercial, "sounds.txt", "", false},
      {WadKind::kCommercial, "sounds", "", false},
      {WadKind::kCommercial, "dat", "", false},
      {WadKind::kCommercial, "xdac", "", false},
      {WadKind::kCommercial, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KindName(c.kind) + " typed \"" + c.typed + "\"");
    Game game(c.kind);
    TypeName(game, c.typed);
    game.k.SaveSoundfile();
    ASSERT_EQ(game.keys.at_key.size(), c.typed.size() + 1);
    const platform::TextScreen& asked = game.keys.at_key.front();
    EXPECT_EQ(Span(asked, 10, 20, 32), "Enter Sound filename(.DAT/.DAC):");
    EXPECT_EQ(asked.At(10, 20).Fg, 15);
    EXPECT_EQ(asked.At(10, 20).Bg, 0);
    // The name is echoed behind the question as it is typed.
    EXPECT_EQ(Span(game.keys.at_key.back(), 42, 20, static_cast<int>(c.typed.size())), c.typed);
    ExpectSaveLineErased(game);
    EXPECT_TRUE(game.Wad() == game.Original());
    const std::size_t files = game.Names().size();
    if (c.saved.empty()) {
      EXPECT_EQ(files, 1u);
      continue;
    }
    EXPECT_EQ(files, 2u);
    const Bytes saved = game.Read(game.dir.path() / c.saved);
    if (c.dac) {
      EXPECT_TRUE(saved == Slice(game.Original(), game.DacStart(), kelvane::kDacFileSize));
    } else {
      EXPECT_TRUE(saved == Slice(game.Original(), game.k.SoundOffset, kelvane::kDatFileSize));
    }
  }
}

// There is no confirmation: a file of the same name in the program's directory, in any case of
// its letters and the backup included, is replaced.
TEST(SaveSoundfile, ReplacesAFileOfTheSameNameInAnyCase) {
  Game game(WadKind::kShareware110);
  game.Write(game.dir.path() / "origdoom.dat", Bytes(10, 7));
  TypeName(game, "OrigDoom.dat");
  game.k.SaveSoundfile();
  EXPECT_EQ(game.Names(), (std::vector<std::string>{"doom1.wad", "origdoom.dat"}));
  EXPECT_TRUE(game.Read(game.dir.path() / "origdoom.dat") ==
              Slice(game.Original(), game.k.SoundOffset, kelvane::kDatFileSize));
}

// A typed name with a directory part is still joined to the program's directory; a path that
// cannot be created ends the program with the run-time error report.
TEST(SaveSoundfile, NameUnderAMissingDirectoryIsARunTimeError) {
  Game game(WadKind::kCommercial);
  TypeName(game, "nodir/x.dat");
  try {
    game.k.SaveSoundfile();
    ADD_FAILURE() << "the save went through";
  } catch (const platform::RuntimeError& error) {
    EXPECT_TRUE(error.Code() == 2 || error.Code() == 3) << error.Code();
  }
  EXPECT_EQ(game.Names().size(), 1u);
  EXPECT_TRUE(game.Wad() == game.Original());
}

// The copy takes whole blocks of 1,024 bytes up to the first one that ends past the region's
// end: a region that ends right on a block boundary still takes the next block.
TEST(SaveBaseSounds, BlockEndingOnTheRegionsEndIsNotTheLast) {
  for (std::int32_t shift : {0, 1, -1}) {
    SCOPED_TRACE(shift);
    Game game(WadKind::kShareware099);
    const std::int64_t blocks = (game.End49() - game.k.SoundOffset) / 1024;  // 487
    game.k.Sounds[49].Length = static_cast<std::int32_t>(game.k.SoundOffset + blocks * 1024 +
                                                         shift - game.k.Sounds[49].Position);
    game.k.SaveBaseSounds("EDGE.DAT");
    const std::int64_t expected_blocks = shift < 0 ? blocks : blocks + 1;
    EXPECT_TRUE(game.Read(game.dir.path() / "EDGE.DAT") ==
                Slice(game.Original(), game.k.SoundOffset, expected_blocks * 1024));
  }
}

// A disk that fills during the save: the short write ends the program (101), the WAD untouched.
// A file-size limit is a real file's: this one runs on real files.
TEST(SaveBaseSounds, FullDiskIsAShortWrite) {
  Game game(WadKind::kCommercial, Disk::kReal);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int code = 0;
  try {
    game.k.SaveBaseSounds("FULL.DAT");
  } catch (const platform::RuntimeError& error) {
    code = error.Code();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(code, 101);
  EXPECT_TRUE(game.Wad() == game.Original());
}

// The shareware WAD has no commercial region: nothing is saved or loaded, a short message says
// so at 5,20 for 1.5 s and is erased again.
TEST(CommercialRegion, RefusedWithTheSharewareWad) {
  for (WadKind kind : {WadKind::kShareware099, WadKind::kShareware110}) {
    SCOPED_TRACE(KindName(kind));
    for (bool load : {false, true}) {
      Game game(kind);
      const std::string dac = game.dir.dir() + "X.DAC";
      if (load) {
        game.Write(dac, Pattern(5000, 1));
        game.keys.Type("y");
        game.k.LoadSoundfileFrom(dac);
      } else {
        TypeName(game, "x.dac");
        game.k.SaveSoundfile();
      }
      ASSERT_EQ(game.clock.at_delay.size(), 1u);
      EXPECT_EQ(game.clock.delays, std::vector<int>{1500});
      EXPECT_EQ(Span(game.clock.at_delay[0], 5, 20, 21), "No commercial sounds.");
      EXPECT_EQ(Span(game.screen, 5, 20, 21), std::string(21, ' '));
      EXPECT_EQ(game.Names().size(), load ? 2u : 1u);
      EXPECT_TRUE(game.Wad() == game.Original());
    }
  }
}

class LoadByKind : public ::testing::TestWithParam<WadKind> {};

// Soundfiles saved from the WAD restore a WAD whose samples were changed exactly.
TEST_P(LoadByKind, SavedSoundfilesRestoreAChangedWad) {
  Game game(GetParam());
  const bool commercial = GetParam() == WadKind::kCommercial;
  game.k.SaveBaseSounds("A.DAT");
  if (commercial) game.k.SaveExtraSounds("A.DAC");

  Bytes changed = game.Original();
  const auto change = [&](std::int64_t from, std::int64_t to, std::uint8_t seed) {
    const Bytes noise = WithNewSamples(game, from, static_cast<std::size_t>(to - from), seed);
    std::copy(noise.begin(), noise.end(), changed.begin() + from);
  };
  change(game.k.SoundOffset, game.End49(), 2);
  if (commercial) change(game.DacStart(), game.End61(), 3);
  ASSERT_FALSE(changed == game.Original());
  game.Write(game.wad_path, changed);

  game.k.LoadDatFile(game.dir.dir() + "A.DAT");
  if (commercial) {
    game.k.LoadDacFile(game.dir.dir() + "A.DAC");
  }
  EXPECT_TRUE(game.Wad() == game.Original());
  EXPECT_TRUE(game.clock.delays.empty());
}

// Only a .DAT soundfile of exactly 499,712 bytes is loaded.
TEST_P(LoadByKind, DatFileOfAnotherSizeIsRefused) {
  for (std::size_t size : {499711u, 499713u, 0u}) {
    SCOPED_TRACE(size);
    Game game(GetParam());
    game.screen.GotoXY(1, 20);
    game.screen.Write(std::string(80, 'x'));
    const std::string path = game.dir.dir() + "WRONG.DAT";
    game.Write(path, Pattern(size, 4));
    game.k.LoadDatFile(path);
    EXPECT_EQ(game.clock.delays, std::vector<int>{1500});
    ASSERT_EQ(game.clock.at_delay.size(), 1u);
    EXPECT_EQ(Span(game.clock.at_delay[0], 5, 20, 18), "Invalid .DAT file.");
    EXPECT_EQ(game.screen.RowText(20), "xxxx" + std::string(19, ' ') + std::string(57, 'x'));
    EXPECT_TRUE(game.Wad() == game.Original());
  }
}

INSTANTIATE_TEST_SUITE_P(AllWads, LoadByKind, ::testing::ValuesIn(kAllKinds),
                         [](const auto& info) { return KindName(info.param); });

// A .DAC soundfile is written from the commercial region's start: a short one whole, a long one
// in 2,048-byte blocks up to the block that passes the end of sound 61.
TEST(LoadDacFile, ShortFileWholeLongFileCutAtTheBlockPastTheRegion) {
  Game probe(WadKind::kCommercial);
  const std::int64_t span = probe.End61() - probe.DacStart();
  const std::int64_t cut = (span / 2048 + 1) * 2048;  // first multiple of 2,048 beyond the end
  struct Case {
    std::size_t size;
    std::int64_t written;
  };
  const Case cases[] = {
      {10000, 10000},
      {2048, 2048},
      {static_cast<std::size_t>(kelvane::kDacFileSize), kelvane::kDacFileSize},
      {200000, cut},
      {1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Game game(WadKind::kCommercial);
    const std::string path = game.dir.dir() + "NEW.DAC";
    const Bytes file = WithNewSamples(game, game.DacStart(), c.size, 5);
    game.Write(path, file);
    game.k.LoadDacFile(path);
    // Other lumps follow sound 61, so the block past the region's end stays inside the WAD.
    Bytes expected = game.Original();
    std::copy(file.begin(), file.begin() + c.written, expected.begin() + game.DacStart());
    EXPECT_TRUE(game.Wad() == expected);
    EXPECT_TRUE(game.clock.delays.empty());
    EXPECT_EQ(game.Read(path), file);
  }
  EXPECT_GT(cut, span);
  EXPECT_LT(cut, 200000);
}

// A region that ends right on a 2,048-byte boundary still takes the next block. The WAD's header
// of sound 61 is made to give the shorter length, so that the table is what a search finds.
TEST(LoadDacFile, BlockEndingOnTheRegionsEndIsNotTheLast) {
  Game game(WadKind::kCommercial);
  const std::int64_t boundary = game.DacStart() + (game.End61() - game.DacStart()) / 2048 * 2048;
  kelvane::SoundEntry& sound = game.k.Sounds[61];
  sound.Length = static_cast<std::int32_t>(boundary - sound.Position);
  Bytes before = game.Original();
  before[sound.Position - 2] = static_cast<std::uint8_t>(sound.Length >> 8);
  before[sound.Position - 1] = static_cast<std::uint8_t>(sound.Length & 0xFF);
  game.Write(game.wad_path, before);
  const std::string path = game.dir.dir() + "NEW.DAC";
  const Bytes file = WithNewSamples(game, game.DacStart(), 200000, 10);
  game.Write(path, file);
  game.k.LoadDacFile(path);
  const Bytes wad = game.Wad();
  const std::int64_t written = boundary - game.DacStart() + 2048;
  Bytes expected = before;
  std::copy(file.begin(), file.begin() + written, expected.begin() + game.DacStart());
  EXPECT_TRUE(wad == expected);
  EXPECT_TRUE(game.clock.delays.empty());
}

// The load command: a prompt for a name ending in DAT or DAC in any case, the load on "y".
TEST(LoadSoundfile, PromptsForSoundfilesAndLoadsOnYes) {
  struct Case {
    std::string name;
    std::string keys;  // "" = no question is asked
    bool loads;
  };
  const Case cases[] = {
      {"A.DAT", "y", true},      {"a.dat", "Y", true},  {"A.DAC", "y", true},
      {"sounds.Dac", "y", true}, {"A.DAT", "n", false}, {"A.DAT", "\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " key " + c.keys);
    Game game(WadKind::kCommercial);
    const std::string path = game.dir.dir() + c.name;
    const bool dac = c.name.back() == 'c' || c.name.back() == 'C';
    const Bytes file = dac ? WithNewSamples(game, game.DacStart(), 3000, 6)
                           : WithNewSamples(game, game.k.SoundOffset, kelvane::kDatFileSize, 6);
    game.Write(path, file);
    game.keys.Type(c.keys);
    game.k.LoadSoundfileFrom(path);

    ASSERT_EQ(game.keys.at_key.size(), 1u);
    const std::string prompt = "Load Soundfile " + path + " [Y/N]:";
    const platform::TextScreen& asked = game.keys.at_key[0];
    EXPECT_EQ(Span(asked, 10, 20, static_cast<int>(prompt.size())), prompt);
    EXPECT_EQ(asked.At(10, 20).Fg, 15);
    EXPECT_EQ(asked.At(10, 20).Bg, 0);
    EXPECT_EQ(Span(game.screen, 10, 20, 54), std::string(54, ' '));
    EXPECT_EQ(game.screen.WhereY(), 21);

    Bytes expected = game.Original();
    if (c.loads) {
      std::copy(file.begin(), file.end(),
                expected.begin() + (dac ? game.DacStart() : game.k.SoundOffset));
    }
    EXPECT_TRUE(game.Wad() == expected);
  }
}

// Without a "." or with another ending there is no question and nothing is loaded.
TEST(LoadSoundfile, OtherFilesAreNotOffered) {
  for (const std::string name : {"ADAT", "A.TXT", "DAT", "A.DA", "A.DATX"}) {
    SCOPED_TRACE(name);
    Game game(WadKind::kCommercial);
    game.ChangeDir(game.dir.path());
    game.Write(name, Pattern(kelvane::kDatFileSize, 7));
    game.k.LoadSoundfileFrom(name);  // a key read would throw KeysExhausted
    EXPECT_TRUE(game.keys.at_key.empty());
    EXPECT_EQ(Span(game.screen, 10, 20, 54), std::string(54, ' '));
    EXPECT_TRUE(game.Wad() == game.Original());
  }
}

// A soundfile that cannot be opened for reading and writing ends the program (access denied).
TEST(LoadSoundfile, ReadOnlySoundfileIsARunTimeError) {
  Game game(WadKind::kCommercial);
  const std::string path = game.dir.dir() + "RO.DAT";
  game.Write(path, Pattern(kelvane::kDatFileSize, 8));
  game.MakeReadOnly(path);
  game.keys.Type("y");
  try {
    game.k.LoadSoundfileFrom(path);
    ADD_FAILURE() << "the load went through";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.Code(), 5);
  }
  EXPECT_TRUE(game.Wad() == game.Original());
}

}  // namespace
}  // namespace soundfiles_test
