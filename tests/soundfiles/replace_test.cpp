// SPDX-License-Identifier: GPL-2.0-or-later
// Sample replacement: the file's bytes go over the Length samples that follow the sound's header,
// cut or filled with the silent level 128; the header and every byte outside that range stay as
// they were.
#include <gtest/gtest.h>

#include <filesystem>

#include "dos_error.h"
#include "game_fixture.h"

namespace soundfiles_test {
namespace {

struct Replaced {
  Bytes file;
  std::vector<std::size_t> wad_writes;
};

// Replaces sound `number` with a file of `file` bytes, answering `key`.
Replaced Replace(Game& game, int number, const Bytes& file, char key = 'y') {
  const std::string path = game.dir.dir() + "BANG.RAW";
  game.Write(path, file);
  game.k.Sounds.CurrentSound = static_cast<std::uint8_t>(number);
  game.keys.Press(static_cast<std::uint8_t>(key));
  game.k.ReplaceSoundWith(path);
  EXPECT_EQ(game.Read(path), file);
  return {file, game.files.WritesTo(game.wad_path)};
}

// The WAD as it must be after sound `number` was replaced by `file`.
Bytes ExpectedWad(const Game& game, int number, const Bytes& file) {
  Bytes wad = game.Original();
  const std::int64_t first = std::int64_t{game.k.Sounds[number].Position} + 1;
  const std::int64_t length = game.k.Sounds[number].Length;
  for (std::int64_t i = 0; i < length; ++i) {
    wad[first + i] = i < static_cast<std::int64_t>(file.size()) ? file[i] : 128;
  }
  return wad;
}

void ExpectHeaderKept(const Game& game, int number) {
  const std::int64_t lump = game.built.layout.lump_offsets.at(number - 1);
  EXPECT_TRUE(Slice(game.Wad(), lump, 8) == Slice(game.Original(), lump, 8)) << "sound " << number;
}

class ReplaceByKind : public ::testing::TestWithParam<WadKind> {};

TEST_P(ReplaceByKind, FileIsCutOrFilledWithSilenceToTheLength) {
  const int last = wadtools::SoundCountOf(GetParam());
  for (int number : {1, 25, last}) {
    const std::int64_t length = GameWad(GetParam()).layout.Length(number);
    ASSERT_GT(length, 3000);
    struct Case {
      std::string what;
      std::size_t size;
    };
    const auto len = static_cast<std::size_t>(length);
    const Case cases[] = {
        {"exact", len},
        {"longer", len + 777},
        {"3,000 shorter", len - 3000},
        {"2,050 shorter", len - 2050},
        {"1 shorter", len - 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE("sound " + std::to_string(number) + ", file " + c.what);
      Game game(GetParam());
      const Replaced done =
          Replace(game, number, Pattern(c.size, static_cast<std::uint8_t>(number)));
      EXPECT_TRUE(game.Wad() == ExpectedWad(game, number, done.file));
      // One change, journaled and synced, in writes that stay inside the sound's samples.
      EXPECT_TRUE(Transactions(game, 1));
      std::size_t written = 0;
      for (const std::size_t size : done.wad_writes) written += size;
      EXPECT_GT(written, 0u);
      EXPECT_LE(written, len);
      ExpectHeaderKept(game, number);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllWads, ReplaceByKind, ::testing::ValuesIn(kAllKinds),
                         [](const auto& info) { return KindName(info.param); });

// An empty file turns the whole range into silence, in one change; silence over silence writes
// nothing at all, not even a journal.
TEST(ReplaceSound, EmptyFileSilencesTheRange) {
  Game game(WadKind::kShareware099);
  Replace(game, 2, {});
  EXPECT_TRUE(game.Wad() == ExpectedWad(game, 2, {}));
  EXPECT_TRUE(Transactions(game, 1));
  const std::size_t writes = game.files.writes.size();
  Replace(game, 2, {});
  EXPECT_TRUE(game.Wad() == ExpectedWad(game, 2, {}));
  EXPECT_EQ(game.files.writes.size(), writes);
  EXPECT_TRUE(Transactions(game, 1));
}

// Cases in which the WAD stays byte-identical.
TEST(ReplaceSound, NothingChanges) {
  struct Case {
    std::string what;
    char key;
    bool read_only;
    bool vanished;
    bool zero_length;
  };
  const Case cases[] = {
      {"key n", 'n', false, false, false},
      {"key Enter", '\r', false, false, false},
      {"read-only file", 'y', true, false, false},
      {"vanished file", 'y', false, true, false},
      {"sound of length 0", 'Y', false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game(WadKind::kCommercial);
    const std::string path = game.dir.dir() + "BANG.RAW";
    if (!c.vanished) game.Write(path, Pattern(5000, 9));
    if (c.read_only) {
      game.MakeReadOnly(path);
    }
    if (c.zero_length) game.k.Sounds[3].Length = 0;
    game.k.Sounds.CurrentSound = 3;
    game.keys.Press(static_cast<std::uint8_t>(c.key));
    game.k.ReplaceSoundWith(path);
    EXPECT_TRUE(game.clock.delays.empty());
    EXPECT_EQ(game.screen.RowText(20), "");
    EXPECT_TRUE(game.Wad() == game.Original());
  }
}

// A file that changes its size between its read and the rest of the replacement (another
// program writing it): the fill follows the bytes that were read and ends where the sound ends.
TEST(ReplaceSound, TheFillFollowsTheBytesReadWhenTheFileChangesSize) {
  struct Case {
    std::string what;
    std::int64_t size;     // the file's size at the read, from the sound's Length
    std::int64_t resized;  // its size right after the read
  };
  const Case cases[] = {
      {"longer, then cut to 100 bytes", 500, -1},
      {"shorter, then cut to 100 bytes", -3000, -1},
      {"shorter, then grown past the sound", -3000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game(WadKind::kShareware110, Disk::kReal);
    const std::int64_t length = game.k.Sounds[1].Length;
    const std::string path = game.dir.dir() + "BANG.RAW";
    const Bytes file = Pattern(static_cast<std::size_t>(length + c.size), 5);
    game.Write(path, file);
    const std::int64_t resized = c.resized < 0 ? 100 : length + c.resized;
    game.files.on_read = [&](const std::string& read) {
      if (read == path) std::filesystem::resize_file(path, static_cast<std::uintmax_t>(resized));
    };
    game.k.Sounds.CurrentSound = 1;
    game.keys.Press('y');
    game.k.ReplaceSoundWith(path);
    EXPECT_TRUE(game.Wad() == ExpectedWad(game, 1, file));
    EXPECT_TRUE(game.clock.delays.empty());
  }
}

// The question at 5,19 in cyan on black; its 80 blanks run on into the first columns of row 20.
TEST(ReplaceSound, AsksWithTheSoundNameAndThePath) {
  Game game(WadKind::kShareware110);
  game.screen.GotoXY(1, 20);
  game.screen.Write("abcdefgh");
  const std::string path = game.dir.dir() + "BANG.RAW";
  Replace(game, 1, Pattern(100, 1), 'n');
  ASSERT_EQ(game.keys.at_key.size(), 1u);
  const platform::TextScreen& asked = game.keys.at_key[0];
  const std::string prompt = "Replace Pistol with " + path + "? [Y/N]:";
  EXPECT_EQ(Span(asked, 5, 19, static_cast<int>(prompt.size())), prompt);
  EXPECT_EQ(asked.At(5, 19).Fg, 3);
  EXPECT_EQ(asked.At(5, 19).Bg, 0);
  EXPECT_EQ(asked.WhereX(), 5 + static_cast<int>(prompt.size()));
  EXPECT_EQ(game.screen.RowText(19), "");
  EXPECT_EQ(game.screen.RowText(20), "    efgh");
  EXPECT_EQ(game.screen.At(4, 20).Fg, 3);
}

// Parses a sound lump as a Doom engine does: the lump is found by name in the WAD's directory
// (the last entry of that name wins), then format 3, the sample rate and a sample count that the
// lump holds. Gives the samples.
Bytes EngineSamples(const Bytes& wad, const std::string& name) {
  const std::uint32_t count = wadtools::GetLe32(wad, 4);
  const std::uint32_t directory = wadtools::GetLe32(wad, 8);
  for (std::uint32_t i = count; i-- > 0;) {
    const std::size_t entry = directory + 16 * i;
    std::string entry_name(wad.begin() + entry + 8, wad.begin() + entry + 16);
    entry_name.erase(entry_name.find_last_not_of('\0') + 1);
    if (entry_name != name) continue;
    const std::uint32_t offset = wadtools::GetLe32(wad, entry);
    const std::uint32_t size = wadtools::GetLe32(wad, entry + 4);
    if (size < 8 || std::uint64_t{offset} + size > wad.size()) {
      ADD_FAILURE() << name << " lies outside the WAD";
      return {};
    }
    EXPECT_EQ(wadtools::GetLe16(wad, offset), 3);
    EXPECT_EQ(wadtools::GetLe16(wad, offset + 2), 11025);
    const std::uint32_t samples = wadtools::GetLe32(wad, offset + 4);
    if (8u + std::uint64_t{samples} > size) {
      ADD_FAILURE() << name << " claims " << samples << " samples in a lump of " << size;
      return {};
    }
    return Slice(wad, offset + 8, samples);
  }
  ADD_FAILURE() << name << " is not in the directory";
  return {};
}

TEST(ReplaceSound, EngineStillReadsTheNewSamples) {
  struct Case {
    WadKind kind;
    int number;
    std::string lump;
  };
  const Case cases[] = {{WadKind::kShareware099, 1, "DSPISTOL"},
                        {WadKind::kShareware110, 49, "DSPUNCH"},
                        {WadKind::kCommercial, 61, "DSMETAL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lump);
    Game game(c.kind);
    const Bytes before = EngineSamples(game.Original(), c.lump);
    const auto length = static_cast<std::size_t>(game.k.Sounds[c.number].Length);
    const Bytes sound = Pattern(length + 50, 11);
    Replace(game, c.number, sound);
    const Bytes after = EngineSamples(game.Wad(), c.lump);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_GE(after.size(), length);
    EXPECT_TRUE(Slice(after, 0, length) == Slice(sound, 0, length));
    // The samples beyond Length (the count's low byte) keep their old values.
    EXPECT_TRUE(Slice(after, length, after.size() - length) ==
                Slice(before, length, before.size() - length));
  }
}

}  // namespace
}  // namespace soundfiles_test
