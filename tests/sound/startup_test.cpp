// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up phase: the texts for each WAD, the ends of the program and their exit codes, the
// command-line switch and the program's own directory.
#include "dos_error.h"
#include "kelvane_harness.h"

namespace kelvane_test {
namespace {

// Each test puts files on an in-memory disk, builds a Program on it, runs start-up and then
// compares the text screen row by row with the program's fields. Tests that expect start-up to go
// through call the StartUp helper, which turns a ProgramEnd into its code; tests of an early end
// mostly call Run, which returns the code itself. The disk contents, the program path, the current
// directory and the port handlers must be set before start-up runs, because it reads them as it
// goes. Row numbers matter throughout: a message that appears or is skipped moves the later ones.
const std::string kTitle = std::string(34, ' ') + "Kelvane v1.0" + std::string(34, ' ');
const std::string kNoCard1 = "Soundblaster not detected!";
const std::string kNoCard2 = " You will not here the samples play..(obviously!)..";

// Runs the start-up phase and gives the exit code of a program end, or -1 when it went through.
int StartUp(Program& program) {
  // Only ProgramEnd is caught, so a platform::RuntimeError still escapes and fails the test. The
  // -1 cannot be confused with the codes expected here, which are 0 and 1.
  try {
    program.k.StartUp();
  } catch (const kelvane::ProgramEnd& end) {
    return end.Code;
  }
  return -1;
}

struct SharewareCase {
  WadKind kind;
  const char* label;
};

class SharewareStartUp : public testing::TestWithParam<SharewareCase> {};

// No port handler is set, so the probe finds no card and start-up goes on without one. The two
// card lines then take rows 3 and 4, and the search starts on row 5.
TEST_P(SharewareStartUp, WritesTheVersionCardAndSearchLines) {
  GameDisk game;
  WriteGame(game, GetParam().kind);
  Program program(game);
  ASSERT_EQ(StartUp(program), -1);

  const platform::TextScreen& screen = program.screen;
  // The title is 34 + 12 + 34 = 80 characters, so this checks the colours across the full row,
  // padding included. Row 2 must be back to 7 on 0.
  EXPECT_TRUE(Painted(screen, 1, 1, kTitle, 14, 4));
  EXPECT_EQ(screen.RowText(2),
            std::string("Checking .WAD type-Shareware version ") + GetParam().label + " detected.");
  EXPECT_TRUE(Painted(screen, 1, 2, "Checking", 7, 0));
  EXPECT_EQ(screen.RowText(3), kNoCard1);
  EXPECT_EQ(screen.RowText(4), kNoCard2);
  // The search writes one dot for each sound found, so the 49 dots agree with the SoundCount of 49
  // checked below.
  EXPECT_EQ(screen.RowText(5), "Searching for Samples..." + std::string(49, '.'));
  // Only the start of this row is fixed here; what follows the two dots is left open.
  EXPECT_TRUE(screen.RowText(6).starts_with("Checking for original sounds.."));
  EXPECT_EQ(screen.RowText(7), "");

  EXPECT_TRUE(program.k.Shareware);
  EXPECT_EQ(program.k.VersionLabel, GetParam().label);
  EXPECT_EQ(program.k.SoundOffset,
            static_cast<std::int32_t>(wadtools::SoundOffsetOf(GetParam().kind)));
  EXPECT_EQ(program.k.WadName, "DOOM1.WAD");
  EXPECT_EQ(program.k.Sounds.SoundCount, 49);
}

INSTANTIATE_TEST_SUITE_P(BothSizes, SharewareStartUp,
                         testing::Values(SharewareCase{WadKind::kShareware099, "0.99"},
                                         SharewareCase{WadKind::kShareware110, "1.10"}),
                         [](const testing::TestParamInfo<SharewareCase>& info) {
                           // The label cannot serve as the test name, since GoogleTest allows only
                           // letters, digits and underscores there and "0.99" has a point.
                           return info.param.kind == WadKind::kShareware099 ? "v0_99" : "v1_10";
                         });

// The commercial search adds a second row with 12 more dots, so 49 + 12 gives the 61 sounds, and
// the check for original sounds moves from row 6 down to row 7. The version label stays empty
// because it is only filled for shareware.
TEST(StartUp, CommercialWadSearchesTheExtraSoundsOnASecondLine) {
  GameDisk game;
  WriteGame(game, WadKind::kCommercial);
  Program program(game);
  ASSERT_EQ(StartUp(program), -1);

  const platform::TextScreen& screen = program.screen;
  EXPECT_EQ(screen.RowText(2), "Checking .WAD type-Commercial version detected.");
  EXPECT_EQ(screen.RowText(3), kNoCard1);
  EXPECT_EQ(screen.RowText(4), kNoCard2);
  EXPECT_EQ(screen.RowText(5), "Searching for Samples..." + std::string(49, '.'));
  EXPECT_EQ(screen.RowText(6),
            "Searching for Commercial Version Samples..." + std::string(12, '.'));
  EXPECT_TRUE(screen.RowText(7).starts_with("Checking for original sounds.."));
  EXPECT_FALSE(program.k.Shareware);
  EXPECT_EQ(program.k.SoundOffset, 2891100);
  EXPECT_EQ(program.k.Sounds.SoundCount, 61);
  EXPECT_EQ(program.k.VersionLabel, "");
}

TEST(StartUp, BothWadsPresentUsesTheCommercialOneWhateverTheSharewareSize) {
  GameDisk game;
  WriteGame(game, WadKind::kCommercial);
  // This is one byte more than the accepted 1.10 shareware size. Alone it would end the program as
  // incompatible, so passing shows that the shareware file is not measured when DOOM.WAD is there.
  MakeFile(game, game.dir() + "DOOM1.WAD", 4274219);
  Program program(game);
  ASSERT_EQ(StartUp(program), -1);
  EXPECT_EQ(program.screen.RowText(2), "Checking .WAD type-Commercial version detected.");
  EXPECT_EQ(program.k.WadName, "DOOM.WAD");
  EXPECT_FALSE(program.k.Shareware);
}

TEST(StartUp, FindsTheWadUnderAnyCaseOfItsName) {
  for (const std::string name : {"doom1.wad", "Doom1.Wad"}) {
    GameDisk game;
    WriteGame(game, WadKind::kShareware110, name);
    Program program(game);
    ASSERT_EQ(StartUp(program), -1) << name;
    // The name is kept as spelled on the disk, not in the upper case searched for, so that WadPath
    // names the real file on a disk that distinguishes case.
    EXPECT_EQ(program.k.WadName, name);
    EXPECT_EQ(program.k.WadPath(), game.dir() + name);
    EXPECT_EQ(program.k.Sounds.SoundCount, 49);
  }
}

TEST(StartUp, CardPresentAndResetRunsTheInitialisation) {
  GameDisk game;
  WriteGame(game, WadKind::kShareware110);
  Program program(game);
  // A DSP at 0x220 that answers every reset: status ready, then 0xAA at the read port.
  bool ready = false;
  program.ports.keep_log = false;
  // Writing 0 ends the reset pulse, and that is the moment the answer becomes available. The 1
  // that starts the pulse is ignored.
  program.ports.on_write = [&](std::uint16_t port, std::uint8_t value) {
    if (port == 0x226 && value == 0) ready = true;
  };
  program.ports.on_read = [&](std::uint16_t port) -> std::uint8_t {
    if (port == 0x22E) return ready ? 0x80 : 0x00;
    // Reading the answer uses it up, so the next reset has to earn its own 0xAA. Without this the
    // reset after the probe could pass on a stale byte.
    if (port == 0x22A && ready) {
      ready = false;
      return 0xAA;
    }
    // The write port reads 0x00, bit 7 clear, so the driver never waits to send. Other ports read
    // 0xFF as on an empty bus, so the probe gets no 0xAA at 0x210 and moves on.
    return port == 0x22C ? 0x00 : 0xFF;
  };
  // The code is kept until the card has been checked, so a probe that failed is reported as such
  // and not as a wrong exit code.
  const int end = StartUp(program);
  ASSERT_TRUE(program.k.Card.CardPresent()) << "the card driver finds no card";
  EXPECT_EQ(end, -1);
  EXPECT_EQ(program.screen.RowText(3), "SoundBlaster detected.");
  EXPECT_EQ(program.screen.RowText(4), "Initializing Soundblaster...");
  EXPECT_EQ(program.screen.RowText(5), "Searching for Samples..." + std::string(49, '.'));
}

// A DSP at 0x220 that answers the probe's first reset and no later one.
void ConnectDspThatResetsOnce(Program& program, int& resets) {
  program.ports.keep_log = false;
  program.ports.on_write = [&resets](std::uint16_t port, std::uint8_t value) {
    if (port == 0x226 && value == 0) ++resets;
  };
  program.ports.on_read = [&resets](std::uint16_t port) -> std::uint8_t {
    if (port == 0x22E) return resets > 0 ? 0x80 : 0x00;
    if (port == 0x22A) return resets == 1 ? 0xAA : 0x55;
    return port == 0x22C ? 0x00 : 0xFF;
  };
}

TEST(StartUp, CardThatFailsItsResetEndsTheProgramWithCode1) {
  GameDisk game;
  WriteGame(game, WadKind::kShareware110);
  Program program(game);
  int resets = 0;
  ConnectDspThatResetsOnce(program, resets);
  const int end = StartUp(program);
  ASSERT_TRUE(program.k.Card.CardPresent()) << "the card driver finds no card";
  EXPECT_EQ(end, 1);
  EXPECT_EQ(program.screen.RowText(3), "SoundBlaster detected.");
  EXPECT_EQ(program.screen.RowText(4), "Initializing Soundblaster...");
  EXPECT_EQ(program.screen.RowText(5), "Unable to initialize SoundBlaster.");
  // The blank row shows that the program ended before the sample search wrote anything.
  EXPECT_EQ(program.screen.RowText(6), "");
}

TEST(StartUp, SwitchDSkipsTheResetOfACardThatWouldFail) {
  GameDisk game;
  WriteGame(game, WadKind::kShareware110);
  Program program(game, {"-d"});
  int resets = 0;
  ConnectDspThatResetsOnce(program, resets);
  const int end = StartUp(program);
  ASSERT_TRUE(program.k.Card.CardPresent()) << "the card driver finds no card";
  EXPECT_EQ(end, -1);
  EXPECT_EQ(program.screen.RowText(3), "SoundBlaster detected.");
  // With the reset skipped, the "Initializing" line is missing too, so the search moves up from
  // row 5 to row 4.
  EXPECT_EQ(program.screen.RowText(4), "Searching for Samples..." + std::string(49, '.'));
}

// The switch counts only as the whole first argument, in either case: "-dx" is too long, "/d" and
// "d" lack the dash, and "x -d" has it second. Anything after a leading "-d" is ignored.
TEST(StartUp, CommandLineSwitch) {
  const struct {
    std::vector<std::string> args;
    bool skip;
  } cases[] = {
      {{}, false},     {{"-d"}, true},       {{"-D"}, true},      {{"-dx"}, false},
      {{"/d"}, false}, {{"x", "-d"}, false}, {{"-d", "x"}, true}, {{"d"}, false},
  };
  GameDisk empty;  // no WAD: the program ends right after the switch is examined
  for (const auto& c : cases) {
    Program program(empty, c.args);
    EXPECT_EQ(program.k.Run(), 0);
    EXPECT_EQ(program.k.SkipCardInit, c.skip) << testing::PrintToString(c.args);
  }
}

// The slash is kept, because file names are appended directly: "/kelvane" gives "/". A path
// without a slash gives an empty directory, so names stay relative.
TEST(StartUp, ProgramDirectoryIsThePathUpToItsLastSlash) {
  const struct {
    const char* program_path;
    const char* prog_dir;
  } cases[] = {
      {"/games/doom/kelvane", "/games/doom/"},
      {"/kelvane", "/"},
      {"kelvane", ""},
      {"sub/kelvane", "sub/"},
  };
  for (const auto& c : cases) {
    MemoryDisk disk(c.program_path);
    // A WAD beside the program, so that its own directory is the game directory.
    disk.WriteFile(std::string(c.prog_dir) + "DOOM.WAD", {});
    Program program(disk);
    program.k.FindProgDir();
    EXPECT_EQ(program.k.ProgDir, c.prog_dir) << c.program_path;
  }
}

// The message begins on row 1, where the title would be, so this also checks that the program
// ended before painting the title.
void ExpectNotFound(const Program& program) {
  EXPECT_EQ(program.screen.RowText(1), "DOOM1.WAD or DOOM.WAD file not found.");
  EXPECT_EQ(program.screen.RowText(2), "You must run this from your DOOM directory!");
  EXPECT_EQ(program.screen.RowText(3), "");
}

TEST(StartUp, NoWadEndsWithTheNotFoundLinesAndCode0) {
  GameDisk game;
  Program program(game);
  EXPECT_EQ(program.k.Run(), 0);
  ExpectNotFound(program);
}

TEST(StartUp, TheCurrentDirectoryIsTheGameDirectoryWhenTheProgramsHoldsNoWad) {
  struct Case {
    const char* what;
    std::vector<std::string> beside_program;  // files in the program's directory
    std::string prog_dir;                     // the game directory found
  };
  const Case cases[] = {
      {"no WAD beside the program: the current directory's", {}, "/game/"},
      {"a DOOM.WAD beside the program comes first", {"DOOM.WAD"}, "/elsewhere/"},
      {"a doom1.wad in any case comes first", {"doom1.wad"}, "/elsewhere/"},
      {"an ORIGDOOM.DAT alone does not make a game directory", {"ORIGDOOM.DAT"}, "/game/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDisk disk("/elsewhere/kelvane");
    disk.MakeDirectory("/elsewhere");
    // One byte is enough, since the directory is chosen by the presence of the WAD and not by its
    // contents.
    for (const std::string& name : c.beside_program) disk.WriteFile("/elsewhere/" + name, {1});
    disk.MakeDirectory("/game");
    disk.WriteFile("/game/DOOM1.WAD", GameWad(WadKind::kShareware110).bytes);
    disk.ChangeDir("/game");
    Program program(disk);
    program.k.FindProgDir();
    EXPECT_EQ(program.k.ProgDir, c.prog_dir);
  }
}

TEST(StartUp, FromTheCurrentDirectoryTheBackupAndTheWadAreThere) {
  // An installed program: the WAD, the first start's backup and the saves are the current
  // directory's.
  GameDisk game;
  WriteGame(game, WadKind::kShareware110, {}, /*backup=*/false);
  game.ChangeDir(game.dir());
  game.MakeDirectory("/usr/games");
  game.program_path = "/usr/games/kelvane";
  Program program(game);
  // Without a backup on the disk start-up asks for a key, so the answer has to be queued before it
  // runs.
  program.keys.Press('y');
  EXPECT_EQ(StartUp(program), -1);
  EXPECT_EQ(program.k.Sounds.SoundCount, 49);
  EXPECT_TRUE(game.HasFile(game.dir() + "ORIGDOOM.DAT"));
  // Nothing may be written beside the program, whose directory holds no WAD.
  EXPECT_TRUE(game.Names("/usr/games").empty());
}

TEST(StartUp, NoWadBesideTheProgramNorInTheCurrentDirectoryIsNotFound) {
  GameDisk game;
  game.MakeDirectory("/elsewhere");
  game.program_path = "/elsewhere/kelvane";
  game.ChangeDir("/elsewhere");
  Program program(game);
  EXPECT_EQ(program.k.Run(), 0);
  ExpectNotFound(program);
}

TEST(StartUp, ProgramPathWithoutDirectoryTakesTheWadFromTheCurrentDirectory) {
  GameDisk game;
  WriteGame(game, WadKind::kShareware110);
  game.ChangeDir(game.dir());
  game.program_path = "kelvane";
  Program program(game);
  EXPECT_EQ(StartUp(program), -1);
  EXPECT_EQ(program.k.ProgDir, "");
  EXPECT_EQ(program.k.Sounds.SoundCount, 49);
}

TEST(StartUp, ReadOnlyWadCountsAsMissing) {
  GameDisk game;
  WriteGame(game, WadKind::kShareware110);
  // The file has the right name and size, so the read-only mark alone leads to the not-found
  // lines.
  game.SetReadOnly(game.dir() + "DOOM1.WAD", true);
  Program program(game);
  EXPECT_EQ(program.k.Run(), 0);
  ExpectNotFound(program);
}

TEST(StartUp, SharewareWadOfAnotherSizeIsRefusedWithCode0) {
  GameDisk game;
  wadtools::Bytes bytes = GameWad(WadKind::kShareware110).bytes;
  bytes.push_back(0);  // 4,274,219 bytes
  game.WriteFile(game.dir() + "DOOM1.WAD", bytes);
  Program program(game);
  EXPECT_EQ(program.k.Run(), 0);
  EXPECT_TRUE(Painted(program.screen, 1, 1, kTitle, 14, 4));
  // The size is checked after the title but before the "Checking" line, so row 2 stays blank and
  // the refusal stands on row 3.
  EXPECT_EQ(program.screen.RowText(2), "");
  EXPECT_EQ(program.screen.RowText(3), "Incompatable version of DOOM. Read KELVANE.DOC!");
  EXPECT_TRUE(Painted(program.screen, 1, 3, "Incompatable", 7, 0));
  EXPECT_EQ(program.screen.RowText(4), "");
}

TEST(StartUp, WadEndingBeforeTheSoundsAreFoundIsRunTimeError100) {
  GameDisk game;
  const wadtools::BuiltWad& built = GameWad(WadKind::kCommercial);
  // The WAD ends where the first commercial sound would begin.
  const wadtools::Bytes cut(built.bytes.begin(),
                            built.bytes.begin() + built.layout.lump_offsets[49]);
  game.WriteFile(game.dir() + "DOOM.WAD", cut);
  // With a backup already there, start-up goes on to the search without asking for a key.
  MakeFile(game, game.dir() + "ORIGDOOM.DAT", 16);
  Program program(game);
  try {
    program.k.Run();
    ADD_FAILURE() << "the search went past the end of the WAD";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.Code(), 100);
  }
  EXPECT_EQ(program.screen.RowText(5), "Searching for Samples..." + std::string(49, '.'));
  // The second heading has no dots because the read failed before any commercial sound was found.
  EXPECT_EQ(program.screen.RowText(6), "Searching for Commercial Version Samples...");
}

}  // namespace
}  // namespace kelvane_test
