// SPDX-License-Identifier: GPL-2.0-or-later
// Every change of the WAD is one journal transaction. A journal found beside the WAD at the
// start means that a writer (this editor or the picture editor) stopped inside a change: a
// complete journal rolls the WAD back to its old bytes and length before its size is looked
// at, and the start-up says so in one line; an incomplete or damaged one goes without a word
// and the WAD is not touched. A load or a replacement whose write fails anywhere leaves the WAD
// byte for byte as it was, and no journal.
#include <gtest/gtest.h>

#include <functional>

#include "dos_error.h"
#include "game_fixture.h"
#include "journal_format.h"
#include "journal_storage.h"

namespace soundfiles_test {
namespace {

std::string WadName(WadKind kind) {
  return kind == WadKind::kCommercial ? "doom.wad" : "doom1.wad";
}

// The journal that a change of `ranges` (offset, count) of `old` makes before it writes.
Bytes JournalOf(const Bytes& old, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges,
                std::uint64_t old_length) {
  wad_journal::journal_contents journal{old_length, {}};
  for (const auto& [offset, count] : ranges)
    journal.ranges.push_back({static_cast<std::uint64_t>(offset), Slice(old, offset, count)});
  return wad_journal::encode_journal(journal);
}

struct StopCase {
  std::string what;
  WadKind kind;
  // Leaves the WAD and its journal as the stopped writer did.
  std::function<void(Game&)> stop;
  bool rolled_back;  // else the journal is incomplete and goes without a word
};

std::vector<StopCase> StopCases() {
  using K = WadKind;
  const auto region = [](Game& game) {
    return std::vector<std::pair<std::int64_t, std::int64_t>>{
        {game.k.SoundOffset, kelvane::kDatFileSize}};
  };
  const auto journal = [region](Game& game) {
    return JournalOf(game.Original(), region(game), game.Original().size());
  };
  const auto journal_path = [](Game& game) { return kelvane::JournalPath(game.wad_path); };
  // The WAD with the first `count` bytes of the base region changed, as a load cut off there.
  const auto half_loaded = [](Game& game, std::size_t count) {
    Bytes wad = game.Original();
    const Bytes samples = WithNewSamples(game, game.k.SoundOffset, kelvane::kDatFileSize, 7);
    std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count),
              wad.begin() + game.k.SoundOffset);
    game.Write(game.wad_path, wad);
  };
  return {
      {"a load cut off halfway", K::kShareware110,
       [=](Game& game) {
         half_loaded(game, kelvane::kDatFileSize / 2);
         game.Write(journal_path(game), journal(game));
       },
       true},
      {"a load cut off after the whole write, before the journal went", K::kCommercial,
       [=](Game& game) {
         half_loaded(game, kelvane::kDatFileSize);
         game.Write(journal_path(game), journal(game));
       },
       true},
      {"a load cut off before the WAD was touched", K::kShareware099,
       [=](Game& game) { game.Write(journal_path(game), journal(game)); }, true},
      // The picture editor appended 66,888 bytes to DOOM1.WAD and stopped before its entry: the
      // WAD is no longer of a size that the start-up knows, until it is cut back.
      {"an append of the picture editor cut off", K::kShareware110,
       [=](Game& game) {
         Bytes wad = game.Original();
         wad.resize(wad.size() + 66888, 0x77);
         game.Write(game.wad_path, wad);
         game.Write(journal_path(game), JournalOf(game.Original(), {}, game.Original().size()));
       },
       true},
      {"a journal cut short by one byte", K::kShareware110,
       [=](Game& game) {
         Bytes bytes = journal(game);
         bytes.pop_back();
         game.Write(journal_path(game), bytes);
       },
       false},
      {"an empty journal", K::kCommercial, [=](Game& game) { game.Write(journal_path(game), {}); },
       false},
      {"a journal with a wrong checksum", K::kShareware099,
       [=](Game& game) {
         Bytes bytes = journal(game);
         bytes[bytes.size() / 2] ^= 1;
         game.Write(journal_path(game), bytes);
       },
       false},
  };
}

TEST(JournalAtStart, ACompleteOneIsRolledBackAndAnIncompleteOneRemoved) {
  for (const StopCase& c : StopCases()) {
    SCOPED_TRACE(KindName(c.kind) + ", " + c.what);
    Game game(c.kind);
    game.Write(game.dir.path() / "ORIGDOOM.DAT", Bytes(16, 1));
    c.stop(game);
    const LaterStart later = StartAgain(game, "");
    EXPECT_EQ(later.runtime_error, 0) << later.screen;
    EXPECT_EQ(later.end_code, -1) << later.screen;
    EXPECT_TRUE(game.Wad() == game.Original());
    EXPECT_FALSE(game.Exists(kelvane::JournalPath(game.wad_path)));
    EXPECT_TRUE(later.table == BuiltTable(c.kind));
    const std::string rolled_back =
        "Rolled back an unfinished change to " + WadName(c.kind) + ".\n";
    const std::string checking = "Checking .WAD type-";
    const std::size_t row2 = later.screen.find('\n') + 1;
    if (c.rolled_back) {
      EXPECT_EQ(later.screen.substr(row2, rolled_back.size()), rolled_back) << later.screen;
      EXPECT_EQ(later.screen.substr(row2 + rolled_back.size(), checking.size()), checking);
    } else {
      EXPECT_EQ(later.screen.substr(row2, checking.size()), checking) << later.screen;
    }
    EXPECT_EQ(game.Names(), (std::vector<std::string>{"ORIGDOOM.DAT", WadName(c.kind)}));
  }
}

// A journal that is there but cannot be read may be the only copy of the WAD's old bytes: the
// start ends with the run-time error report, and the WAD and the journal stay as they are.
TEST(JournalAtStart, AJournalThatCannotBeReadEndsTheStart) {
  Game game(WadKind::kShareware110);
  const std::string journal = kelvane::JournalPath(game.wad_path);
  Bytes wad = game.Original();
  wad[static_cast<std::size_t>(game.k.SoundOffset) + 100] ^= 0xFF;
  game.Write(game.wad_path, wad);
  const Bytes bytes =
      JournalOf(game.Original(), {{game.k.SoundOffset, 1024}}, game.Original().size());
  game.Write(journal, bytes);
  game.MakeReadOnly(journal);
  const LaterStart later = StartAgain(game, "");
  EXPECT_EQ(later.runtime_error, 5);
  EXPECT_TRUE(game.Wad() == wad);
  EXPECT_EQ(game.Read(journal), bytes);
}

// A failing write anywhere in a load or a replacement (the journal's, the WAD's) ends it with
// the run-time error 101 and leaves the WAD as it was, without a journal; the next start finds
// every sound.
TEST(JournalTransaction, EachFailingWriteLeavesTheWadAsItWas) {
  struct Case {
    std::string what;
    WadKind kind;
    std::function<void(Game&)> run;
  };
  const Case cases[] = {
      {"load of a .DAT", WadKind::kShareware110,
       [](Game& game) {
         const std::string path = game.dir.dir() + "NEW.DAT";
         game.Write(path, WithNewSamples(game, game.k.SoundOffset, kelvane::kDatFileSize, 3));
         game.k.LoadDatFile(path);
       }},
      {"load of a .DAC", WadKind::kCommercial,
       [](Game& game) {
         const std::string path = game.dir.dir() + "NEW.DAC";
         game.Write(path, WithNewSamples(game, game.DacStart(), kelvane::kDacFileSize, 4));
         game.k.LoadDacFile(path);
       }},
      {"replacement", WadKind::kShareware099,
       [](Game& game) {
         const std::string path = game.dir.dir() + "NEW.RAW";
         game.Write(path, Pattern(3000, 5));
         game.k.Sounds.CurrentSound = 7;
         game.keys.Type("y");
         game.k.ReplaceSoundWith(path);
       }},
  };
  for (const Case& c : cases) {
    Game probe(c.kind);
    c.run(probe);
    ASSERT_FALSE(probe.Wad() == probe.Original());
    ASSERT_TRUE(Transactions(probe, 1));
    const int writes = static_cast<int>(probe.files.writes.size());
    ASSERT_GE(writes, 2);
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE(c.what + ", write " + std::to_string(n) + " of " + std::to_string(writes));
      Game game(c.kind);
      game.files.fail_write = n;
      int error = 0;
      try {
        c.run(game);
      } catch (const platform::RuntimeError& e) {
        error = e.Code();
      }
      EXPECT_EQ(error, 101);
      EXPECT_TRUE(game.Wad() == game.Original());
      EXPECT_FALSE(game.Exists(kelvane::JournalPath(game.wad_path)));
      EXPECT_EQ(game.Names(), probe.Names());
      game.files.fail_write = 0;
      game.Write(game.dir.path() / "ORIGDOOM.DAT", Bytes(16, 1));
      const LaterStart later = StartAgain(game, "");
      EXPECT_EQ(later.screen.find("rolled back"), std::string::npos) << later.screen;
      EXPECT_TRUE(later.table == BuiltTable(c.kind));
    }
  }
}

}  // namespace
}  // namespace soundfiles_test
