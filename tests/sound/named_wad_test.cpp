// SPDX-License-Identifier: GPL-2.0-or-later
// A WAD named with -w, in-process on the memory disk: the command line, which lumps are sounds,
// the start-up's lines and refusals, the sound list, replacing into a lump's space, the backup
// PWAD, saving and loading PWAD soundfiles, the information panel, and playing at a lump's rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "dmx_sound.h"
#include "kelvane_harness.h"
#include "lump_names.h"
#include "wad_builder.h"
#include "wad_directory.h"
#include "wad_reader.h"

namespace {

using kelvane_test::GameDisk;
using kelvane_test::Program;
using wadtools::Bytes;

// A sound lump at `rate` holding `samples` as its whole count, and `slack` bytes behind them.
Bytes Dmx(std::uint16_t rate, const Bytes& samples, std::size_t slack = 0) {
  // The eight header bytes are the format number 3, the rate and the sample count, little-endian.
  // The count covers the samples as passed, so the 16 padding samples at either end that a DMX
  // sound carries are part of `samples`: Tone(200, 20) gives a lump of 208 bytes with count 200,
  // of which 168 lie between the paddings.
  Bytes lump(8);
  wadtools::PutLe16(lump, 0, 3);
  wadtools::PutLe16(lump, 2, rate);
  wadtools::PutLe32(lump, 4, static_cast<std::uint32_t>(samples.size()));
  lump.insert(lump.end(), samples.begin(), samples.end());
  // 0x55 differs from the silence value 128, so a comparison can tell bytes that were left alone
  // from bytes filled with silence.
  lump.insert(lump.end(), slack, 0x55);
  return lump;
}

// Unsigned 8-bit sine around the midpoint 128; amplitude 100 keeps the values within 28 to 228,
// and anything above 127 would overflow the byte. Sample i depends on i and not on `count`, so
// Tone(88, 9) is exactly the start of Tone(200, 9), which the tests use to describe a sound that
// was cut.
Bytes Tone(std::size_t count, double period, int amplitude = 100) {
  Bytes samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<std::uint8_t>(
        128 + std::lround(amplitude * std::sin(2 * M_PI * static_cast<double>(i) / period)));
  }
  return samples;
}

// A RIFF WAVE file of PCM `frames` (interleaved, unsigned for 8 bits, signed for 16).
Bytes Wav(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
          const std::vector<int>& frames) {
  // `frames` holds one value per channel, so its size already includes the channels: 2 * 66150
  // values at 16 bits are 264,600 bytes of data.
  const std::uint32_t data = static_cast<std::uint32_t>(frames.size() * bits / 8);
  Bytes wav(44);
  std::copy_n("RIFF", 4, wav.begin());
  // The RIFF size leaves out its own 8-byte chunk header: 44 header bytes less 8 make 36, plus the
  // data.
  wadtools::PutLe32(wav, 4, 36 + data);
  std::copy_n("WAVEfmt ", 8, wav.begin() + 8);
  wadtools::PutLe32(wav, 16, 16);
  wadtools::PutLe16(wav, 20, 1);
  wadtools::PutLe16(wav, 22, channels);
  wadtools::PutLe32(wav, 24, rate);
  wadtools::PutLe32(wav, 28, rate * channels * bits / 8);
  wadtools::PutLe16(wav, 32, static_cast<std::uint16_t>(channels * bits / 8));
  wadtools::PutLe16(wav, 34, bits);
  std::copy_n("data", 4, wav.begin() + 36);
  wadtools::PutLe32(wav, 40, data);
  for (const int value : frames) {
    if (bits == 8) {
      wav.push_back(static_cast<std::uint8_t>(value));
    } else {
      // Low byte first; masking also gives the right two's complement bytes for negative samples.
      wav.push_back(static_cast<std::uint8_t>(value & 0xFF));
      wav.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
  }
  return wav;
}

// The test WAD: four sounds among lumps that are not, one name twice.
struct TestWad {
  TestWad() {
    // The order and the sizes matter to many tests. The lumps take 208, 11, 128, 58, 308, 88 and
    // 40 bytes, and DSOLD comes both before and after DSSHOTGN, so it shows which of two equal
    // names counts and where it is listed.
    wadtools::WadBuilder builder;
    builder.Magic("PWAD");
    builder.Add("DSPISTOL", Dmx(22050, Tone(200, 20)));
    // A map lump whose first bytes look like a sound's, with a count far beyond the lump.
    builder.Add("LINEDEFS", {3, 0, 0x11, 0x2B, 0xFF, 0xFF, 0, 0, 1, 2, 3});
    // The 20 bytes behind the count are still space of the lump: it plays 100 - 32 = 68 samples
    // but has room for 128 - 8 - 32 = 88.
    builder.Add("DSNEWONE", Dmx(11025, Tone(100, 10), 20));
    builder.Add("DSOLD", Dmx(11025, Tone(50, 5)));
    builder.Add("DSSHOTGN", Dmx(44100, Tone(300, 30)));
    builder.Add("DSOLD", Dmx(8000, Tone(80, 8)));
    builder.Add("DSTOOFEW", Dmx(11025, Tone(32, 8)));  // nothing between the paddings
    bytes = builder.Build();
  }
  Bytes bytes;
};

// Pistol and Shotgun have a name in the game's table, the other two keep their lump names. DSOLD
// stands last because its second lump, behind DSSHOTGN, is the one that counts.
const std::vector<std::string> kListed = {"Pistol", "DSNEWONE", "Shotgun", "DSOLD"};

// A memory disk with the test WAD in /game and a program on it that has not started yet. Tests may
// therefore change the disk between construction and StartUp, and those that need another WAD
// overwrite test.wad at that point.
struct NamedGame {
  explicit NamedGame(const std::vector<std::string>& args = {"-w", "/game/test.wad"}) {
    disk.WriteFile("/game/test.wad", TestWad().bytes);
    disk.ChangeDir("/game");
    program = std::make_unique<Program>(disk, args);
  }
  // Returns the exit code when the start-up ends the program by throwing ProgramEnd, and -1 when
  // it comes back normally, so -1 means that the game is ready for use.
  int StartUp() {
    try {
      program->k.StartUp();
    } catch (const kelvane::ProgramEnd& end) {
      return end.Code;
    }
    return -1;
  }
  // This is a reference to the disk's file; a test that compares with an earlier state has to copy
  // it into a Bytes first.
  const Bytes& Wad() const { return disk.FileBytes("/game/test.wad"); }
  kelvane::Kelvane& k() { return program->k; }
  // Declared before `program`, so that it is destroyed after it: the program works on this disk
  // for its whole life.
  GameDisk disk;
  std::unique_ptr<Program> program;
};

// The lump `name` of the WAD `wad`, read with the tests' own reader.
Bytes LumpOf(const Bytes& wad, const std::string& name) {
  const wadtools::WadReader reader(wad);
  // The loop does not stop at the first match, so the last lump of a name wins, as it does in the
  // game: DSOLD gives the lump of 88 bytes, not the one of 58. The optional keeps a missing lump
  // apart from an empty one.
  std::optional<Bytes> found;
  for (const auto& lump : reader.Lumps()) {
    if (lump.name == name) found = Bytes(wad.begin() + lump.offset, wad.begin() + lump.offset + lump.size);
  }
  EXPECT_TRUE(found.has_value()) << name;
  return found.value_or(Bytes{});
}

TEST(NamedWadCommandLine, TakesTheWadAfterMinusWAndTheCardSwitchOnlyFirst) {
  struct Case {
    std::vector<std::string> args;
    bool skip;
    std::optional<std::string> wad;
    bool help, version, error;
  };
  // The card switch counts in first place only and in either case. The argument behind -w is taken
  // as it stands, even "-d", and the last -w wins. Unknown arguments are no error, but a -w with
  // nothing behind it is, unless --help came before it.
  const Case cases[] = {
      {{}, false, std::nullopt, false, false, false},
      {{"-d"}, true, std::nullopt, false, false, false},
      {{"-D", "-w", "a.wad"}, true, "a.wad", false, false, false},
      {{"-w", "a.wad", "-d"}, false, "a.wad", false, false, false},
      {{"-dx", "/d", "-w", "-d"}, false, "-d", false, false, false},
      {{"-w", "a.wad", "-w", "b.wad"}, false, "b.wad", false, false, false},
      {{"-w"}, false, std::nullopt, false, false, true},
      {{"-d", "--help", "-w"}, true, std::nullopt, true, false, false},
      {{"x", "--version"}, false, std::nullopt, false, true, false},
  };
  for (const Case& c : cases) {
    const kelvane::CommandLine line = kelvane::ParseCommandLine(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(line.SkipCardInit, c.skip);
    EXPECT_EQ(line.Wad, c.wad);
    EXPECT_EQ(line.Help, c.help);
    EXPECT_EQ(line.Version, c.version);
    EXPECT_EQ(!line.Error.empty(), c.error);
  }
}

TEST(DmxSound, ALumpIsASoundOnlyWhenItsHeaderMakesSense) {
  struct Case {
    const char* what;
    std::uint16_t format, rate;
    std::uint32_t count;
    std::int64_t size;
    bool sound;
  };
  // Each rejected case breaks one condition. Rates from 4000 to 48000 pass, both ends included;
  // the 8 header bytes and the count have to fit the size, so 101 samples fail in 108 bytes; and
  // the count has to exceed the 32 padding samples, so 33 is the smallest that passes.
  const Case cases[] = {
      {"the game's sound", 3, 11025, 1000, 1008, true},
      {"bytes behind the count", 3, 22050, 1000, 1100, true},
      {"lowest rate", 3, 4000, 100, 108, true},
      {"highest rate", 3, 48000, 100, 108, true},
      {"rate too low", 3, 3999, 100, 108, false},
      {"rate too high", 3, 48001, 100, 108, false},
      {"another format", 2, 11025, 100, 108, false},
      {"count past the lump", 3, 11025, 101, 108, false},
      {"only the paddings", 3, 11025, 32, 108, false},
      {"one sample between them", 3, 11025, 33, 108, true},
  };
  for (const Case& c : cases) {
    // The size goes to IsDmxSound separately from the header, so the check needs just these 8
    // bytes and no lump as long as the case says.
    Bytes header(8);
    wadtools::PutLe16(header, 0, c.format);
    wadtools::PutLe16(header, 2, c.rate);
    wadtools::PutLe32(header, 4, c.count);
    EXPECT_EQ(kelvane::IsDmxSound(std::span<const std::uint8_t, 8>(header.data(), 8), c.size)
                  .has_value(),
              c.sound)
        << c.what;
  }
}

TEST(DmxSound, ANewSoundFillsTheLumpWithItsPaddingsAndSilenceBehind) {
  struct Case {
    const char* what;
    Bytes samples;
    std::size_t kept;
  };
  // A lump of 8 + 32 + 10 bytes: room for 10 samples.
  const Case cases[] = {
      {"exactly the room", Tone(10, 4), 10},
      {"shorter", {200, 10, 90}, 3},
      {"longer: cut", Tone(25, 6), 10},
      {"none: one silent sample", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes lump = kelvane::SoundLumpBytes(50, 11025, c.samples);
    ASSERT_EQ(lump.size(), 50u);
    EXPECT_EQ(wadtools::GetLe16(lump, 0), 3);
    EXPECT_EQ(wadtools::GetLe16(lump, 2), 11025);
    // The count includes both paddings. With no samples at all, one silent sample gives a count of
    // 33, the least that IsDmxSound accepts, so the lump remains a sound that can be listed again.
    EXPECT_EQ(wadtools::GetLe32(lump, 4), c.kept + 32);
    // What lies between the paddings: the start of the samples as far as they fit, or a single 128
    // when there are none.
    const Bytes played = c.samples.empty() ? Bytes{128} : Bytes(c.samples.begin(), c.samples.begin() + c.kept);
    // The 16 bytes in front repeat the first sample and the 16 behind repeat the last one that was
    // kept. For a sound cut from 25 to 10 samples that is sample 9, not sample 24.
    for (std::size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(lump[8 + i], played.front());
      EXPECT_EQ(lump[8 + 16 + c.kept + i], played.back());
    }
    // The samples start at 8 + 16 = 24. The second padding ends at 40 + kept, and the rest of the
    // 50 bytes is silence: with 3 samples kept, 7 bytes from offset 43 on.
    EXPECT_EQ(Bytes(lump.begin() + 24, lump.begin() + 24 + static_cast<std::ptrdiff_t>(c.kept)), played);
    EXPECT_EQ(Bytes(lump.begin() + 40 + static_cast<std::ptrdiff_t>(c.kept), lump.end()),
              Bytes(10 - c.kept, 128));
  }
}

TEST(NamedWadDirectory, SoundsAreTheLastLumpOfEachNameThatHoldsOneInDirectoryOrder) {
  GameDisk disk;
  Bytes wad = TestWad().bytes;
  // A sound lump whose data lies past the end of the file.
  wadtools::WadBuilder builder;
  builder.Add("DSFIRST", Dmx(11025, Tone(40, 4)));
  builder.Add("DSGONE", Dmx(11025, Tone(40, 4)));
  Bytes cut = builder.Build();
  // The WAD header holds the directory's offset at byte 8. Entries are 16 bytes and begin with the
  // lump's offset, so dir + 16 is where DSGONE's data is said to start.
  const std::uint32_t dir = wadtools::GetLe32(cut, 8);
  wadtools::PutLe32(cut, dir + 16, 1'000'000);
  disk.WriteFile("/a.wad", wad);
  disk.WriteFile("/b.wad", cut);
  std::vector<std::string> names;
  for (const char* path : {"/a.wad", "/b.wad"}) {
    const auto file = disk.Open(path);
    const auto directory = kelvane::ReadWadDirectory(*file);
    // A lump that points outside the file does not make the whole directory unreadable; only that
    // lump is left out of the sounds, and DSFIRST is still found.
    ASSERT_TRUE(directory);
    for (const auto& sound : kelvane::SoundLumps(*file, *directory)) names.push_back(sound.Lump.Name);
  }
  // The names of both files in one list: the first four are from a.wad, with the first DSOLD, the
  // map lump and DSTOOFEW left out, and DSFIRST is from b.wad.
  EXPECT_EQ(names, (std::vector<std::string>{"DSPISTOL", "DSNEWONE", "DSSHOTGN", "DSOLD", "DSFIRST"}));
}

TEST(NamedWadDirectory, AFileIsNoWadWithAnotherMagicOrADirectoryOutsideIt) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  };
  // Each case overwrites one field of a good header: the magic at 0, the entry count at 4 or the
  // directory's offset at 8. A thousand entries would need 16,000 bytes, far more than the file
  // has, and 0xFFFFFFFF is -1 when read as a signed count.
  const Case cases[] = {
      {"another magic", 0, 0x44415746},      // "FWAD"
      {"too many entries", 4, 1000},
      {"directory past the end", 8, 1u << 30},
      {"negative count", 4, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    GameDisk disk;
    Bytes wad = TestWad().bytes;
    wadtools::PutLe32(wad, c.at, c.value);
    disk.WriteFile("/a.wad", wad);
    const auto file = disk.Open("/a.wad");
    EXPECT_FALSE(kelvane::ReadWadDirectory(*file)) << c.what;
  }
  GameDisk disk;
  // The magic is right, but the file ends before the 12-byte header does.
  disk.WriteFile("/short", {'P', 'W', 'A', 'D'});
  EXPECT_FALSE(kelvane::ReadWadDirectory(*disk.Open("/short")));
}

TEST(NamedWadStartUp, NamesTheWadAndItsSoundsAndListsThemByTheTablesNames) {
  NamedGame game;
  ASSERT_EQ(game.StartUp(), -1);
  const platform::TextScreen& screen = game.program->screen;
  EXPECT_EQ(screen.RowText(2), "Checking .WAD type-PWAD of 7 lumps: /game/test.wad");
  EXPECT_EQ(screen.RowText(5), "Searching for Samples...4 sounds found.");
  // The message has 83 characters and runs over from row 6 into row 7, so the two rows are joined
  // before comparing.
  EXPECT_EQ(screen.RowText(6) + screen.RowText(7),
            "Checking for original sounds..test-orig-sounds.wad is made before the first change.");
  kelvane::Kelvane& k = game.k();
  ASSERT_EQ(k.Sounds.SoundCount, 4);
  // Length is the count from the lump's header, paddings included and bytes behind it left out:
  // 100 for DSNEWONE, not 120. Sounds are numbered from 1, the vectors here from 0.
  const std::vector<std::uint32_t> counts = {200, 100, 300, 80};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(k.Sounds[n].Name, kListed[static_cast<std::size_t>(n - 1)]);
    EXPECT_EQ(k.Sounds[n].Length, static_cast<std::int32_t>(counts[static_cast<std::size_t>(n - 1)]));
  }
  EXPECT_EQ(k.ProgDir, "/game/");
  // Starting up only reads: the WAD is not touched before a first change.
  EXPECT_EQ(game.Wad(), TestWad().bytes);
}

TEST(NamedWadStartUp, TheMainScreenListsTheSoundsAndTheHighlightedLumpsRate) {
  NamedGame game;
  // One step down moves the highlight from the first sound to the second, and so the rate shown
  // has to be DSNEWONE's.
  game.program->keys.Extended(testing_support::kDown);
  game.program->RunUntilKeysRunOut();
  const platform::TextScreen& screen = game.program->screen;
  EXPECT_EQ(kelvane_test::Span(screen, 1, 3, 27), " Pistol              200   ");
  EXPECT_EQ(kelvane_test::Span(screen, 1, 4, 27), " DSNEWONE            100   ");
  // Sound n stands in row n + 2, so four sounds fill rows 3 to 6 and row 7 is the first that must
  // be blank.
  EXPECT_EQ(kelvane_test::Span(screen, 1, 7, 27), std::string(27, ' '));
  EXPECT_EQ(kelvane_test::Span(screen, 40, 25, 24), "Lump DSNEWONE, 11,025 Hz");
  EXPECT_EQ(kelvane_test::Span(screen, 3, 22, 29), "[L]oad DOOM soundfile (PWAD) ");
}

TEST(NamedWadStartUp, AWadThatCannotBeEditedEndsTheProgramNamingIt) {
  struct Case {
    const char* what;
    std::function<void(GameDisk&)> make;
    std::string line;  // row 2
  };
  const Case cases[] = {
      {"missing", [](GameDisk& disk) { disk.Remove("/game/test.wad"); },
       "Cannot open sub/../test.wad for reading and writing."},
      {"read-only", [](GameDisk& disk) { disk.SetReadOnly("/game/test.wad", true); },
       "Cannot open sub/../test.wad for reading and writing."},
      {"not a WAD", [](GameDisk& disk) { disk.WriteFile("/game/test.wad", Bytes(100, 3)); },
       "sub/../test.wad is not a WAD."},
      {"no sounds",
       [](GameDisk& disk) {
         wadtools::WadBuilder builder;
         // Bytes of 3 make the format field 0x0303 rather than 3, so this lump does not pass as a
         // sound.
         builder.Add("LINEDEFS", Bytes(50, 3));
         disk.WriteFile("/game/test.wad", builder.Build());
       },
       "This .WAD holds no sound lumps."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The WAD is named by a roundabout path to show that the messages repeat the name as it was
    // typed, not a resolved one.
    NamedGame game({"-w", "sub/../test.wad"});
    game.disk.MakeDirectory("/game/sub");
    // The fixture has written a good WAD by now; the case spoils it before the start-up reads it.
    c.make(game.disk);
    const bool present = game.disk.HasFile("/game/test.wad");
    const Bytes before = present ? game.Wad() : Bytes{};
    EXPECT_EQ(game.StartUp(), 1);
    std::string shown;
    // Rows are joined with line feeds, and the search includes the one behind the text, so the
    // expected line has to reach the end of its row.
    for (int row = 1; row <= 25; ++row) shown += game.program->screen.RowText(row) + "\n";
    EXPECT_NE(shown.find(c.line + "\n"), std::string::npos) << shown;
    if (present) {
      // A refusal leaves the file as it was, and the check below makes sure that no backup is left
      // behind either.
      EXPECT_EQ(game.Wad(), before);
    }
    EXPECT_FALSE(game.disk.HasFile("/game/test-orig-sounds.wad"));
  }
}


// The WAD with lump `name` holding `bytes` (as long as it was).
Bytes WithLump(Bytes wad, const std::string& name, const Bytes& bytes) {
  // Works on its own copy of the WAD, which it returns. The directory is not changed, so the
  // offsets the reader found stay valid while the bytes are overwritten.
  const wadtools::WadReader reader(wad);
  for (const auto& lump : reader.Lumps()) {
    if (lump.name == name) {
      // Every lump of the name is overwritten, so the name should occur once: DSOLD, with lumps of
      // 58 and 88 bytes, could not match one size. Longer bytes would run into whatever follows
      // the lump.
      EXPECT_EQ(bytes.size(), lump.size);
      std::copy(bytes.begin(), bytes.end(), wad.begin() + lump.offset);
    }
  }
  return wad;
}

// The sound lumps of a WAD in directory order, by name, with their bytes.
std::vector<std::pair<std::string, Bytes>> SoundLumpsOf(const Bytes& wad) {
  const wadtools::WadReader reader(wad);
  std::vector<std::pair<std::string, Bytes>> lumps;
  // Takes every lump without asking whether it is a sound, so a comparison with a list of sounds
  // also fails when a map lump got in.
  for (const auto& lump : reader.Lumps()) {
    lumps.emplace_back(lump.name, Bytes(wad.begin() + lump.offset, wad.begin() + lump.offset + lump.size));
  }
  return lumps;
}

TEST(NamedWadReplace, TheNewSoundGoesIntoTheLumpsSpaceAndTheBackupHoldsTheOldSounds) {
  struct Case {
    const char* what;
    int number;
    std::string lump;
    Bytes file;      // the browser's file
    Bytes samples;   // what the lump then plays
  };
  const Bytes wav_samples = Tone(60, 7, 90);
  std::vector<int> wav_frames(wav_samples.begin(), wav_samples.end());
  // The space is the lump's size less 8 header and 32 padding bytes, not the old count. DSNEWONE
  // is 128 bytes long, so 88 of the 200 raw samples fit although it played only 68 before. The WAV
  // is 44 + 60 bytes long, and just the 60 may arrive.
  const Case cases[] = {
      {"a raw file, shorter", 1, "DSPISTOL", Tone(50, 3), Tone(50, 3)},
      {"a raw file, cut at the lump's space with the bytes behind the count", 2, "DSNEWONE",
       Tone(200, 9), Tone(88, 9)},
      {"an 8-bit WAV at the lump's rate: its samples, not its header", 2, "DSNEWONE",
       Wav(11025, 1, 8, wav_frames), wav_samples},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NamedGame game;
    ASSERT_EQ(game.StartUp(), -1);
    const Bytes before = game.Wad();
    game.disk.WriteFile("/game/new.raw", c.file);
    game.k().Sounds.CurrentSound = c.number;
    // The key has to be waiting before the call, because ReplaceSoundWith asks for a yes while it
    // runs.
    game.program->keys.Press('y');
    game.k().ReplaceSoundWith("/game/new.raw");
    const Bytes old_lump = LumpOf(before, c.lump);
    // The lump keeps its own size and rate whatever the file holds. SoundLumpBytes has its layout
    // checked in a test of its own; here it only supplies the bytes to look for in the right
    // place.
    const Bytes expected_lump =
        kelvane::SoundLumpBytes(static_cast<std::int64_t>(old_lump.size()),
                                wadtools::GetLe16(old_lump, 2), c.samples);
    // Only the lump changed: the WAD keeps its size and its directory.
    EXPECT_EQ(game.Wad(), WithLump(before, c.lump, expected_lump));
    // The listed length follows the new header: 60 samples from the WAV give 92.
    EXPECT_EQ(game.k().Sounds[c.number].Length, static_cast<std::int32_t>(c.samples.size() + 32));
    // The backup: every sound lump as it was, which the game loads as a PWAD.
    EXPECT_EQ(SoundLumpsOf(game.disk.FileBytes("/game/test-orig-sounds.wad")),
              (std::vector<std::pair<std::string, Bytes>>{
                  {"DSPISTOL", LumpOf(before, "DSPISTOL")}, {"DSNEWONE", LumpOf(before, "DSNEWONE")},
                  {"DSSHOTGN", LumpOf(before, "DSSHOTGN")}, {"DSOLD", LumpOf(before, "DSOLD")}}));
    // A second change keeps the first backup.
    const Bytes backup = game.disk.FileBytes("/game/test-orig-sounds.wad");
    game.k().Sounds.CurrentSound = 4;
    game.program->keys.Press('y');
    game.k().ReplaceSoundWith("/game/new.raw");
    EXPECT_EQ(game.disk.FileBytes("/game/test-orig-sounds.wad"), backup);
    // Shows that the second replace did write; otherwise an unchanged backup would prove nothing.
    EXPECT_NE(LumpOf(game.Wad(), "DSOLD"), LumpOf(before, "DSOLD"));
  }
}

TEST(NamedWadReplace, AWadChangedByAnotherProgramIsNotWritten) {
  struct Case {
    const char* what;
    std::function<Bytes(Bytes)> change;
  };
  // The game has read the directory at the start-up, and each case then makes that knowledge
  // stale: DSPISTOL's entry points one byte further, its 208 bytes are all zero and so no longer
  // have format 3, or the file ends after 100 bytes, inside what it needs.
  const Case cases[] = {
      {"the lump moved",
       [](Bytes wad) {
         const std::uint32_t dir = wadtools::GetLe32(wad, 8);
         wadtools::PutLe32(wad, dir, wadtools::GetLe32(wad, dir) + 1);
         return wad;
       }},
      {"no longer a sound", [](Bytes wad) { return WithLump(wad, "DSPISTOL", Bytes(208, 0)); }},
      {"the WAD cut short", [](Bytes wad) { wad.resize(100); return wad; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NamedGame game;
    ASSERT_EQ(game.StartUp(), -1);
    const Bytes changed = c.change(game.Wad());
    // This has to come after StartUp, or the start-up would simply read the changed WAD.
    game.disk.WriteFile("/game/test.wad", changed);
    game.disk.WriteFile("/game/new.raw", Tone(50, 3));
    game.k().Sounds.CurrentSound = 1;
    game.program->keys.Press('y');
    game.k().ReplaceSoundWith("/game/new.raw");
    EXPECT_EQ(game.Wad(), changed);
    EXPECT_EQ(game.program->screen.RowText(20), "");
    // One timed wait means that a message was shown, and the empty row 20 that it was cleared
    // again.
    EXPECT_EQ(game.program->clock.delays, std::vector<int>{1500});
  }
}

TEST(NamedWadReplace, AnswerOtherThanYesOrAFileThatWillNotOpenChangesNothing) {
  // Each round has a single obstacle: first a file that opens but the answer n, then the answer y
  // with a read-only file that will not open.
  for (const bool read_only : {false, true}) {
    NamedGame game;
    ASSERT_EQ(game.StartUp(), -1);
    game.disk.WriteFile("/game/new.raw", Tone(50, 3));
    game.disk.SetReadOnly("/game/new.raw", read_only);
    game.program->keys.Press(read_only ? 'y' : 'n');
    game.k().ReplaceSoundWith("/game/new.raw");
    EXPECT_EQ(game.Wad(), TestWad().bytes);
    // The backup is made for an actual change, so a replace that does not go through must not
    // create one.
    EXPECT_FALSE(game.disk.HasFile("/game/test-orig-sounds.wad"));
  }
}

TEST(NamedWadSoundfiles, SaveWritesEverySoundLumpIntoAPwadAndLoadPutsThemBack) {
  NamedGame game;
  ASSERT_EQ(game.StartUp(), -1);
  const Bytes original = game.Wad();
  // The typed name answers the question that SaveSoundPwad asks; the file goes into the program's
  // directory.
  game.program->keys.Type("mine.wad\r");
  game.k().SaveSoundPwad();
  const Bytes saved = game.disk.FileBytes("/game/mine.wad");
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "PWAD");
  EXPECT_EQ(SoundLumpsOf(saved), SoundLumpsOf(game.disk.FileBytes("/game/mine.wad")));
  EXPECT_EQ(SoundLumpsOf(saved).size(), 4u);
  EXPECT_EQ(SoundLumpsOf(saved)[0], (std::pair<std::string, Bytes>{"DSPISTOL", LumpOf(original, "DSPISTOL")}));

  // Change two sounds, then load the saved PWAD: the WAD is as it was.
  game.disk.WriteFile("/game/new.raw", Tone(70, 3));
  for (const int number : {1, 3}) {
    game.k().Sounds.CurrentSound = number;
    game.program->keys.Press('y');
    game.k().ReplaceSoundWith("/game/new.raw");
  }
  // Makes sure that there is something to restore before the load is tested.
  ASSERT_NE(game.Wad(), original);
  game.program->keys.Press('y');
  game.k().LoadSoundPwadFrom("/game/mine.wad");
  // Equal to the last byte, so the saved lumps have to come back whole. Rebuilding them from their
  // samples would not do: the 0x55 bytes behind DSNEWONE's count would turn into 128, and the
  // paddings into copies of the end samples.
  EXPECT_EQ(game.Wad(), original);

  // The listed length follows the load as well: from 70 + 32 = 102 back to 200.
  EXPECT_EQ(game.k().Sounds[1].Length, 200);
  // The one wait belongs to the load; neither the save nor the two replaces may add another.
  EXPECT_EQ(game.program->clock.delays, std::vector<int>{1500});
}

TEST(NamedWadSoundfiles, LoadWritesTheSameNamesAsAReplaceAndSaysWhichTheWadLacks) {
  NamedGame game;
  ASSERT_EQ(game.StartUp(), -1);
  const Bytes original = game.Wad();
  wadtools::WadBuilder pwad;
  pwad.Magic("PWAD");
  pwad.Add("DSNOSUCH", Dmx(11025, Tone(40, 4)));
  pwad.Add("dsold", Dmx(8000, Tone(300, 6)));            // any case; longer than the space
  pwad.Add("DSSHOTGN", Dmx(22050, Tone(120, 12, 60)));   // another rate: converted
  pwad.Add("MAP01", {});
  game.disk.WriteFile("/game/other.wad", pwad.Build());
  game.program->keys.Press('y');
  game.k().LoadSoundPwadFrom("/game/other.wad");
  // A sound at the lump's rate that does not fit is cut as a replace cuts it.
  const Bytes dsold = LumpOf(game.Wad(), "DSOLD");
  const Bytes long_tone = Tone(300, 6);
  // From 300 samples the 16 at each end are taken off as paddings. Of the 268 left, the lump of 88
  // bytes has room for 88 - 40 = 48.
  EXPECT_EQ(dsold, kelvane::SoundLumpBytes(88, 8000, Bytes(long_tone.begin() + 16, long_tone.end() - 16)));
  // 88 samples at 22,050 Hz played between the paddings become 176 at 44,100 Hz, cut to 268.
  const Bytes shotgun = LumpOf(game.Wad(), "DSSHOTGN");
  // The lump's rate stays and the samples are converted to it, so the 22,050 Hz of the PWAD must
  // not show up in the header.
  EXPECT_EQ(wadtools::GetLe16(shotgun, 2), 44100);
  EXPECT_EQ(wadtools::GetLe32(shotgun, 4), 176u + 32u);
  EXPECT_EQ(LumpOf(game.Wad(), "DSPISTOL"), LumpOf(original, "DSPISTOL"));
  EXPECT_EQ(game.Wad().size(), original.size());
  EXPECT_EQ(game.program->clock.delays, std::vector<int>{1500});
  // Loading changes the WAD like a replace does, so it too has to make the backup first.
  EXPECT_TRUE(game.disk.HasFile("/game/test-orig-sounds.wad"));
}

// A clock that keeps row 20 as it stands at each wait: the timed messages.
struct MessageClock : platform::Clock {
  explicit MessageClock(const platform::TextScreen& screen) : screen(screen) {}
  // Does not wait. A timed message is cleared after its delay, so this is the moment at which its
  // text can still be read.
  void Delay(int) override { shown.push_back(screen.RowText(20)); }
  const platform::TextScreen& screen;
  std::vector<std::string> shown;
};

TEST(NamedWadSoundfiles, ReportsTheLoadAndRefusesToSaveOverTheWad) {
  GameDisk disk;
  disk.WriteFile("/game/test.wad", TestWad().bytes);
  wadtools::WadBuilder pwad;
  pwad.Add("DSNOSUCH", Dmx(11025, Tone(40, 4)));
  pwad.Add("DSPISTOL", Dmx(22050, Tone(40, 4)));
  pwad.Add("DSOTHER", Dmx(22050, Tone(40, 4)));
  disk.WriteFile("/game/other.wad", pwad.Build());
  disk.WriteFile("/game/plain.wad", Bytes(40, 3));
  platform::TextScreen screen;
  testing_support::ScriptedKeyboard keys;
  MessageClock clock(screen);
  testing_support::RecordingPortBus ports;
  // Built directly instead of through NamedGame, because the test needs its own clock, which in
  // turn reads this screen.
  kelvane::Kelvane k({disk, disk, screen, keys, clock, ports}, {"-w", "/game/test.wad"});
  k.StartUp();
  keys.Press('y');
  k.LoadSoundPwadFrom("/game/other.wad");
  // One of the three lumps has a counterpart in the WAD. The two others are named in the order of
  // the PWAD.
  EXPECT_EQ(clock.shown,
            std::vector<std::string>{"    Loaded 1 sound. Not in the .WAD: DSNOSUCH DSOTHER"});
  EXPECT_EQ(screen.RowText(20), "");
  // The WAD has to be recognised in other letter case and through a path with "." and "..", even
  // one that passes through a directory this disk was never given.
  for (const std::string typed : {"TEST.WAD\r", "/game/./sub/../test.wad\r"}) {
    const Bytes wad = disk.FileBytes("/game/test.wad");
    keys.Type(typed);
    k.SaveSoundPwad();
    EXPECT_EQ(disk.FileBytes("/game/test.wad"), wad) << typed;
    EXPECT_EQ(clock.shown.back(), "    That is the .WAD itself! Nothing saved.");
  }
  // A name without the WAD ending saves nothing.
  keys.Type("mine\r");
  k.SaveSoundPwad();
  EXPECT_FALSE(disk.HasFile("/game/mine"));
  // A file that is no WAD, or one without sounds, offers no load: no key is read.
  keys.Press('y');
  k.LoadSoundPwadFrom("/game/plain.wad");
  // The y pressed just before is still in the queue, so nothing asked for it. The count also
  // relies on the earlier steps having used up all their keys.
  EXPECT_EQ(keys.Left(), 1u);
}

TEST(NamedWadInfo, SaysWhatAFileIsAndHowItFitsTheSound) {
  struct Case {
    const char* what;
    Bytes file;
    std::string first, second;
    int colour;
  };
  wadtools::WadBuilder pwad;
  pwad.Add("DSA", Dmx(11025, Tone(40, 4)));
  pwad.Add("DSB", Dmx(11025, Tone(40, 4)));
  pwad.Add("MAP01", {});
  // The sound has room for 11,025 samples between its paddings: one second.
  const Case cases[] = {
      {"a WAD of sounds", pwad.Build(), "  IWAD of 2 sound lumps", "", platform::kCyan},
      {"a WAV too long", Wav(44100, 2, 16, std::vector<int>(2 * 66150, 1000)),
       "WAV, 16-bit stereo, 44,100 Hz, 1.50 s", "will be cut by 0.50 s", platform::kLightRed},
      {"a WAV that fits", Wav(22050, 1, 8, std::vector<int>(13230, 128)),
       "WAV, 8-bit mono, 22,050 Hz, 0.60 s", "fits, 0.40 s to spare", platform::kGreen},
      {"a raw file", Bytes(11100, 1), "You can replace this file, but",
       "it will be cut off by 75 bytes.", platform::kLightRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NamedGame game;
    wadtools::WadBuilder wad;
    // The 32 added samples are the paddings, which leaves a space of exactly 11,025.
    wad.Add("DSBIG", Dmx(11025, Tone(11025 + 32, 50)));
    // Replaces the fixture's WAD before the start-up, so DSBIG is the only sound that the file can
    // be measured against.
    game.disk.WriteFile("/game/test.wad", wad.Build());
    ASSERT_EQ(game.StartUp(), -1);
    game.disk.WriteFile("/game/a.file", c.file);
    game.k().Browser.List({{"a.file", 0, static_cast<std::int64_t>(c.file.size())}}, true);
    game.k().ShowFileInfo();
    EXPECT_TRUE(kelvane_test::Painted(game.program->screen, 37, 21, c.first, c.colour));
    // Spans one column more than the text and expects a blank there, so a longer text fails. For
    // the WAD, whose second line is empty, this checks that the row starts blank.
    EXPECT_EQ(kelvane_test::Span(game.program->screen, 37, 22, static_cast<int>(c.second.size()) + 1),
              c.second + " ");
  }
}

// The delays between the card's direct-output command and its sample, and the samples sent.
struct Sent {
  std::vector<int> delays;
  Bytes samples;
};
Sent SentTo(const std::vector<testing_support::PortAccess>& log) {
  Sent sent;
  // -1 while waiting for a command; from 0 on, the number of reads since the command. Reads before
  // a command are therefore not counted.
  int reads = -1;
  for (const auto& access : log) {
    if (access.port != 0x22C) continue;
    // 0x10 is the Sound Blaster's direct-output command, but only when a command is due. A sample
    // that happens to be 0x10 arrives with `reads` at 0 or more and goes to the branch below.
    if (access.write && reads < 0 && access.value == 0x10) {
      reads = 0;
    } else if (access.write && reads >= 0) {
      sent.delays.push_back(reads);
      sent.samples.push_back(access.value);
      reads = -1;
    } else if (!access.write && reads >= 0) {
      ++reads;
    }
  }
  return sent;
}

TEST(NamedWadPlaying, ALumpPlaysAtItsRateAtSpeed50) {
  struct Case {
    int sound;
    std::int16_t speed;
    int delay;            // port reads per sample
    std::size_t samples;  // sent
  };
  // 58 accesses a sample at 11,025 Hz: 29 at 22,050 Hz; 44,100 Hz would take 14.5, so its
  // samples are converted to 14 accesses each, 300 - 32 samples becoming 277.6.
  const Case cases[] = {
      {1, 50, 21, 168},   // DSPISTOL, 22,050 Hz
      {2, 50, 50, 68},    // DSNEWONE, 11,025 Hz
      {2, 25, 25, 68},
      {3, 50, 6, 278},    // DSSHOTGN, 44,100 Hz
      {4, 50, 71, 49},    // DSOLD, 8,000 Hz: 79.93 accesses, converted to 79
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    NamedGame game;
    ASSERT_EQ(game.StartUp(), -1);
    game.k().Speed = c.speed;
    // Drops whatever the start-up sent to the card, so that the log holds this sound alone.
    game.program->ports.log.clear();
    game.program->keys.Press('x');
    game.k().PlayLump(c.sound);
    const Sent sent = SentTo(game.program->ports.log);
    // Compares every delay with the expected one, but would also hold for an empty list; the
    // sample count below rules that out.
    EXPECT_EQ(sent.delays, std::vector<int>(sent.delays.size(), c.delay));
    // One sample of tolerance, for the rounding when samples are converted to another rate.
    EXPECT_NEAR(static_cast<double>(sent.samples.size()), static_cast<double>(c.samples), 1.0);
    if (c.sound == 2) {
      const Bytes tone = Tone(100, 10);
      // At 11,025 Hz nothing is converted, so the bytes can be compared exactly: the lump's
      // samples without the 16 of padding at each end.
      EXPECT_EQ(sent.samples, Bytes(tone.begin() + 16, tone.end() - 16));
    }
  }
}

TEST(NamedWadPlaying, ASoundFilePlaysItsSamplesAtTheSoundsRateInBothModes) {
  // An 8-bit WAV of 11,025 Hz in the game's directory (classic) and beside a -w WAD whose current
  // sound is at 22,050 Hz: no byte of the header is played.
  const Bytes samples = Tone(400, 25, 80);
  const Bytes wav = Wav(11025, 1, 8, std::vector<int>(samples.begin(), samples.end()));
  {
    GameDisk disk;
    kelvane_test::WriteGame(disk, kelvane_test::WadKind::kShareware110);
    disk.WriteFile("/game/a.wav", wav);
    Program program(disk);
    program.k.StartUp();
    program.ports.log.clear();
    program.k.PlayFile("/game/a.wav");
    const Sent sent = SentTo(program.ports.log);
    // A file has no paddings to leave out, so all 400 samples are sent, unlike with a lump.
    EXPECT_EQ(sent.samples, samples);
    EXPECT_EQ(sent.delays, std::vector<int>(samples.size(), 50));
  }
  {
    NamedGame game;
    ASSERT_EQ(game.StartUp(), -1);
    game.disk.WriteFile("/game/a.wav", wav);
    // The rate comes from the current sound: DSPISTOL's 22,050 Hz doubles the 400 samples to 800,
    // each with the 21 reads that the lump itself plays with.
    game.k().Sounds.CurrentSound = 1;
    game.program->ports.log.clear();
    game.k().PlayFile("/game/a.wav");
    const Sent sent = SentTo(game.program->ports.log);
    EXPECT_NEAR(static_cast<double>(sent.samples.size()), 800.0, 1.0);
    EXPECT_EQ(sent.delays, std::vector<int>(sent.delays.size(), 21));
  }
}

TEST(NamedWadClassic, AWavReplacesASoundWithItsSamplesNotItsHeader) {
  GameDisk disk;
  kelvane_test::WriteGame(disk, kelvane_test::WadKind::kShareware110);
  const Bytes samples = Tone(1000, 25, 80);
  disk.WriteFile("/game/a.wav", Wav(11025, 1, 8, std::vector<int>(samples.begin(), samples.end())));
  Program program(disk);
  program.k.StartUp();
  const Bytes before = disk.FileBytes("/game/DOOM1.WAD");
  program.k.Sounds.CurrentSound = 1;
  program.keys.Press('y');
  program.k.ReplaceSoundWith("/game/a.wav");
  Bytes expected = before;
  // In the classic mode the first sample byte lies one past Position, counted from 0 in the file.
  const std::int64_t first = std::int64_t{program.k.Sounds[1].Position} + 1;
  for (std::int64_t i = 0; i < program.k.Sounds[1].Length; ++i) {
    // The sound keeps its length, and what the 1000 samples do not fill becomes silence.
    // Everything outside this range is compared as it was before, so a write beyond the sound
    // fails the test.
    expected[static_cast<std::size_t>(first + i)] = i < 1000 ? samples[static_cast<std::size_t>(i)] : 128;
  }
  EXPECT_EQ(disk.FileBytes("/game/DOOM1.WAD"), expected);
}

TEST(NamedWadNames, TheGamesWadNamedWithMinusWShowsTheTablesNamesInItsOrder) {
  // The game's own WAD named with -w lists its sounds by the names the sample search gives them.
  for (const auto kind : {kelvane_test::WadKind::kShareware110, kelvane_test::WadKind::kCommercial}) {
    GameDisk disk;
    kelvane_test::WriteGame(disk, kind);
    const std::string wad = disk.dir() + kelvane_test::WadFileName(kind);
    Program named(disk, {"-w", wad});
    named.k.StartUp();
    // The same disk without -w, so both modes read the same WAD and their lists can be compared
    // number by number.
    Program classic(disk);
    classic.k.StartUp();
    ASSERT_EQ(named.k.Sounds.SoundCount, classic.k.Sounds.SoundCount);
    for (int n = 1; n <= classic.k.Sounds.SoundCount; ++n) {
      EXPECT_EQ(named.k.Sounds[n].Name, classic.k.Sounds[n].Name) << n;
      // LumpSounds counts from 0 and Sounds from 1, so lump n - 1 belongs to sound n, and that
      // number has to be the sound's place in the game's table.
      EXPECT_EQ(kelvane::TableNumberOfLump(named.k.LumpSounds[static_cast<std::size_t>(n - 1)].Lump.Name), n);
    }
  }
  // The table is searched without regard to case, and a name it lacks is returned unchanged.
  EXPECT_EQ(kelvane::ListedName("dspistol"), "Pistol");
  EXPECT_EQ(kelvane::ListedName("DSRADIO"), "DSRADIO");
}

}  // namespace
