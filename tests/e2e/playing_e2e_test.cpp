// SPDX-License-Identifier: GPL-2.0-or-later
// Playing through the emulated Sound Blaster, heard at the far end: the real binary in a real
// terminal with SDL's disk audio driver, whose file holds what the device played. The sounds
// played are given levels that no other sound has, so that the capture shows which bytes were
// played, how fast, and that every one of them was.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_capture.h"
#include "game_dir.h"
#include "kelvane_wad.h"
#include "temp_dir.h"
#include "tmux_session.h"
#include "wad_builder.h"

namespace {

namespace fs = std::filesystem;
using e2e::Game;
using e2e::TmuxSession;
using e2e::kMainScreen;
using wadtools::Bytes;
using wadtools::WadKind;

constexpr double kSpeed50SamplesPerByte = e2e::kDeviceRate / e2e::kDacRate;

// Pseudo-random loud levels, each held for six bytes: far from silence, unlike any other sound.
Bytes Steps(std::size_t count, std::uint32_t seed) {
  Bytes steps(count);
  std::uint8_t level = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 6 == 0) {
      seed = seed * 1103515245u + 12345u;
      const int pick = static_cast<int>((seed >> 16) % 82);
      level = static_cast<std::uint8_t>(pick < 41 ? 0x18 + pick : 0xA0 + pick - 41);
    }
    steps[i] = level;
  }
  return steps;
}

// A DOOM1.WAD 1.10 whose sounds 1 (Pistol) and 2 (Shotgun) are steps to their ends. The sizes
// are first taken as the builder fits them, so that the second build lays every lump out in the
// same place and no silent padding follows the steps.
wadtools::BuiltWad DistinctiveWad() {
  wadtools::WadContent content = wadtools::SynthesizedContent();
  const std::vector<std::uint32_t> fitted =
      wadtools::BuildKelvaneWad(WadKind::kShareware110, content).layout.sample_counts;
  for (std::size_t i = 0; i < fitted.size(); ++i) content.sounds[i].samples.resize(fitted[i], 128);
  content.sounds[0].samples = Steps(fitted[0], 1);
  content.sounds[1].samples = Steps(fitted[1], 2);
  return wadtools::BuildKelvaneWad(WadKind::kShareware110, content);
}

// The game directory with that WAD, and the audio capture kept outside it so that the file
// browser does not list it.
struct PlayingGame : Game {
  PlayingGame() : Game(WadKind::kShareware110, /*backed_up=*/true) {
    const wadtools::BuiltWad built = DistinctiveWad();
    wad = built.bytes;
    layout = built.layout;
    wadtools::WriteFileBytes(wad_path, wad);
  }
  // The bytes that the editor plays for sound `number`: Length bytes from Position.
  Bytes Played(int number) const {
    const auto from = wad.begin() + layout.Position(number);
    return Bytes(from, from + layout.Length(number));
  }
  fs::path Audio() const { return scratch.path() / "audio.raw"; }
  std::vector<std::string> DiskAudio() const {
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + Audio().string()};
  }
  void Start(TmuxSession& tmux) const {
    tmux.Start({(dir.path() / "kelvane").string()}, dir.path(), DiskAudio());
  }

  wadtools::SoundLayout layout;
  testing_support::TempDir scratch;
};

// Device samples per byte at `speed`: a byte costs 6 + speed + 2 port accesses, 58 at Speed 50.
double SamplesPerByte(int speed) { return kSpeed50SamplesPerByte * (6 + speed + 2) / 58.0; }

TEST(KelvanePlayingStart, ReportsTheCardAndGoesOnWithoutOne) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> lines;  // rows 3 on, up to the sample search
  };
  const Case cases[] = {
      {"a card", {}, {}, {"SoundBlaster detected.", "Initializing Soundblaster..."}},
      {"a card, not reset with -d", {"-d"}, {}, {"SoundBlaster detected."}},
      {"no audio device",
       {},
       {"SDL_AUDIODRIVER=nosuchdriver"},
       {"Soundblaster not detected!", " You will not here the samples play..(obviously!).."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a backup the start stops at its question, with the card's lines on the screen.
    Game game(WadKind::kShareware110, /*backed_up=*/false);
    std::vector<std::string> command = {(game.dir.path() / "kelvane").string()};
    command.insert(command.end(), c.args.begin(), c.args.end());
    TmuxSession tmux;
    tmux.Start(command, game.dir.path(), c.env);
    ASSERT_TRUE(tmux.WaitFor("Proceed? [Y/N]:"));
    const std::string screen = tmux.Screen();
    int row = 3;
    for (const std::string& line : c.lines) EXPECT_EQ(tmux.Row(row++), line) << screen;
    EXPECT_EQ(tmux.Row(row).rfind("Searching for Samples", 0), 0u) << screen;
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    tmux.Keys({"q"});
    ASSERT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
  }
}

TEST(KelvanePlaying, PlaysTheHighlightedSoundsBytesAtTheSetSpeed) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // before "p"
    int sound;
    int speed;
  };
  const Case cases[] = {
      {"Pistol at the start's speed", {}, 1, 50},
      {"Shotgun, one row down", {"Down"}, 2, 50},
      {"ten times faster", std::vector<std::string>(10, "i"), 1, 40},
      {"five times slower", std::vector<std::string>(5, "d"), 1, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayingGame game;
    TmuxSession tmux;
    game.Start(tmux);
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    if (!c.keys.empty()) tmux.Keys(c.keys);
    ASSERT_TRUE(tmux.WaitFor("Speed:" + std::to_string(c.speed) + " "));
    // "x" ends the wait after the sound and does nothing; the output plays out at the end.
    tmux.Keys({"p", "x", "q"});
    ASSERT_EQ(tmux.WaitForExit(std::chrono::seconds(20)), 0);
    EXPECT_TRUE(e2e::HoldsSamples(e2e::ReadCapture(game.Audio()), game.Played(c.sound),
                                  SamplesPerByte(c.speed)));
    EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
  }
}

TEST(KelvanePlaying, AKeyPressedWhileASoundPlaysIsActedOnAfterIt) {
  // Down, pressed during the Pistol, ends its wait and moves the highlight: the second "p" plays
  // the Shotgun right after it.
  PlayingGame game;
  TmuxSession tmux;
  game.Start(tmux);
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  tmux.Keys({"p", "Down", "p", "x", "q"});
  ASSERT_EQ(tmux.WaitForExit(std::chrono::seconds(20)), 0);
  Bytes both = game.Played(1);
  const Bytes second = game.Played(2);
  both.insert(both.end(), second.begin(), second.end());
  // The device plays silence while it waits for the second sound to start; the card's DAC went
  // from one sound to the other without a pause.
  EXPECT_TRUE(e2e::HoldsSamples(e2e::WithoutSilences(e2e::ReadCapture(game.Audio()), 64), both,
                                kSpeed50SamplesPerByte));
  EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
}

TEST(KelvanePlaying, TheFileBrowserPlaysEveryByteOfAFile) {
  // 2,049 bytes: two whole blocks of 1,024 and one byte more.
  PlayingGame game;
  const Bytes file = Steps(2049, 3);
  wadtools::WriteFileBytes(game.dir.path() / "AAAA.RAW", file);
  TmuxSession tmux;
  game.Start(tmux);
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  // ".", ".." and then the file, first by name.
  tmux.Keys({"Right", "Down", "Down"});
  ASSERT_TRUE(tmux.WaitFor("You can replace this file."));
  // No key ends a file's play: "q" is read once the last byte is out.
  tmux.Keys({"p", "q"});
  ASSERT_EQ(tmux.WaitForExit(std::chrono::seconds(20)), 0);
  EXPECT_TRUE(e2e::HoldsSamples(e2e::ReadCapture(game.Audio()), file, kSpeed50SamplesPerByte));
  EXPECT_EQ(wadtools::ReadFileBytes(game.dir.path() / "AAAA.RAW"), file);
  EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
}

}  // namespace
