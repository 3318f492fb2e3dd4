// SPDX-License-Identifier: GPL-2.0-or-later
// Playing through the emulated Sound Blaster, heard at the far end: the real binary in a real
// terminal with SDL's disk audio driver, whose file holds what the device played. The sounds
// played are given levels that no other sound has, so that the capture shows which bytes were
// played, how fast, and that every one of them was. And what the program does while it waits for
// the key after a sound, seen in /proc: it sleeps until the key comes, and it quits cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio_capture.h"
#include "game_dir.h"
#include "kelvane_wad.h"
#include "process_state.h"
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

// The synthesized sounds at the lengths that the builder fits them to, so that a build with some
// of them changed (at the same lengths) lays every lump out in the same place and no silent
// padding follows a changed sound.
wadtools::WadContent FittedContent() {
  wadtools::WadContent content = wadtools::SynthesizedContent();
  const std::vector<std::uint32_t> fitted =
      wadtools::BuildKelvaneWad(WadKind::kShareware110, content).layout.sample_counts;
  for (std::size_t i = 0; i < fitted.size(); ++i) content.sounds[i].samples.resize(fitted[i], 128);
  return content;
}

// A DOOM1.WAD 1.10 whose sounds 1 (Pistol) and 2 (Shotgun) are steps to their ends.
wadtools::BuiltWad DistinctiveWad() {
  wadtools::WadContent content = FittedContent();
  content.sounds[0].samples = Steps(content.sounds[0].samples.size(), 1);
  content.sounds[1].samples = Steps(content.sounds[1].samples.size(), 2);
  return wadtools::BuildKelvaneWad(WadKind::kShareware110, content);
}

// A DOOM1.WAD 1.10 whose Pistol holds the one level `level` to its end.
wadtools::BuiltWad LevelWad(std::uint8_t level) {
  wadtools::WadContent content = FittedContent();
  content.sounds[0].samples.assign(content.sounds[0].samples.size(), level);
  return wadtools::BuildKelvaneWad(WadKind::kShareware110, content);
}

// The game directory with such a WAD, and the audio capture kept outside it so that the file
// browser does not list it.
struct PlayingGame : Game {
  explicit PlayingGame(const wadtools::BuiltWad& built = DistinctiveWad())
      : Game(WadKind::kShareware110, /*backed_up=*/true) {
    wad = built.bytes;
    layout = built.layout;
    wadtools::WriteFileBytes(wad_path, wad);
  }
  // The bytes that the editor plays for sound `number`: its samples, the Length bytes after
  // Position (the header's last byte).
  Bytes Played(int number) const {
    const auto from = wad.begin() + layout.Position(number) + 1;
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

// The largest step of the card's DAC level that `bytes` make when played from silence and back
// to it, each byte b at the level (b - 128) << 8.
int LargestStep(const Bytes& bytes) {
  int largest = 0;
  int level = 0;
  for (const std::uint8_t b : bytes) {
    const int next = (b - 128) * 256;
    largest = std::max(largest, std::abs(next - level));
    level = next;
  }
  return std::max(largest, std::abs(level));
}

// The largest step between two of the device's samples.
int LargestStep(const e2e::Capture& capture) {
  int largest = 0;
  for (std::size_t i = 1; i < capture.size(); ++i) {
    largest = std::max(largest, std::abs(capture[i] - capture[i - 1]));
  }
  return largest;
}

// Replaces the highlighted sound with the browser's first file (after "." and ".."), then gives
// the keyboard back to the sound list.
void ReplaceWithTheFirstFile(TmuxSession& tmux) {
  tmux.Keys({"Right", "Down", "Down", "r"});
  ASSERT_TRUE(tmux.WaitFor("? [Y/N]:"));
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitForGone("? [Y/N]:"));
  tmux.Keys({"Left"});
}

// Plays the highlighted sound once the audio output has closed after what came before, so that
// the device opens anew for it and the capture holds that sound alone; then quits.
void PlayAloneAndQuit(const PlayingGame& game, TmuxSession& tmux) {
  const int pid = e2e::PaneProgram(tmux);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(e2e::WaitForThread(pid, e2e::kSdlAudioThread, false));
  fs::remove(game.Audio());
  tmux.Keys({"p", "x", "q"});
  ASSERT_EQ(tmux.WaitForExit(std::chrono::seconds(20)), 0);
}

TEST(KelvanePlaying, ASoundStartsWithItsFirstSampleWithoutAClick) {
  // A quiet sound, 16 steps above silence: a byte 0 before it would step to full negative scale
  // first, and back, larger than any step of the sound's own.
  constexpr std::uint8_t kLevel = 0x90;
  constexpr int kDacLevel = (kLevel - 128) * 256;
  struct Case {
    const char* what;
    bool replaced;  // the loud Pistol replaced with a file of the quiet level
  };
  const Case cases[] = {{"a sound of the WAD", false}, {"a replaced sound", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayingGame game(c.replaced ? DistinctiveWad() : LevelWad(kLevel));
    const Bytes sound(static_cast<std::size_t>(game.layout.Length(1)), kLevel);
    if (c.replaced) wadtools::WriteFileBytes(game.dir.path() / "AAAA.RAW", sound);
    TmuxSession tmux;
    game.Start(tmux);
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    if (c.replaced) {
      ASSERT_NO_FATAL_FAILURE(ReplaceWithTheFirstFile(tmux));
    }
    ASSERT_NO_FATAL_FAILURE(PlayAloneAndQuit(game, tmux));

    const e2e::Capture capture = e2e::ReadCapture(game.Audio());
    // Nothing below silence but the ringing of the sound's own edges, under a quarter of its level.
    const auto lowest = std::min_element(capture.begin(), capture.end());
    ASSERT_NE(lowest, capture.end()) << "nothing was heard";
    EXPECT_GT(*lowest, -kDacLevel / 4) << "at device sample " << lowest - capture.begin();
    EXPECT_LE(LargestStep(capture), LargestStep(sound));
    // And the whole sound was heard, at its level.
    const auto at_level = std::count_if(capture.begin(), capture.end(),
                                        [](std::int16_t s) { return s >= kDacLevel / 2; });
    const double expected = static_cast<double>(sound.size()) * kSpeed50SamplesPerByte;
    EXPECT_NEAR(static_cast<double>(at_level), expected, 0.02 * expected);
  }
}

TEST(KelvanePlaying, ASoundReplacedWithSilencePlaysAsSilence) {
  // 5,000 bytes of the silent level 128, more than the Pistol holds: from its first sample to
  // its last, the sound is silence, and not one sample of the device is anything else.
  PlayingGame game;
  const auto length = static_cast<std::size_t>(game.layout.Length(1));
  ASSERT_LT(length, 5000u);
  wadtools::WriteFileBytes(game.dir.path() / "AAAA.RAW", Bytes(5000, 128));
  TmuxSession tmux;
  game.Start(tmux);
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  ASSERT_NO_FATAL_FAILURE(ReplaceWithTheFirstFile(tmux));
  ASSERT_NO_FATAL_FAILURE(PlayAloneAndQuit(game, tmux));

  const e2e::Capture capture = e2e::ReadCapture(game.Audio());
  ASSERT_GE(static_cast<double>(capture.size()), length * kSpeed50SamplesPerByte)
      << "the device played less than the sound lasts";
  const auto loudest = std::max_element(capture.begin(), capture.end(),
                                        [](auto a, auto b) { return std::abs(a) < std::abs(b); });
  EXPECT_EQ(*loudest, 0) << "at device sample " << loudest - capture.begin();
}

// How many times the program's threads went to sleep over `window`. A program that blocks
// until something happens makes none while nothing happens; one that polls makes one for every
// poll, however busy the machine is, so the count does not depend on the machine's load.
std::uint64_t SleepsOver(int pid, std::chrono::seconds window) {
  const std::uint64_t before = e2e::VoluntarySwitches(pid);
  std::this_thread::sleep_for(window);
  return e2e::VoluntarySwitches(pid) - before;
}

// Waits until the audio output has closed after the last sound (it does so once nothing has
// played for a while, the device's thread ends) and its keeper thread has gone back to sleep:
// from then on only the editor's own wait for a key can wake the program.
testing::AssertionResult OutputAtRest(int pid) {
  if (auto closed = e2e::WaitForThread(pid, e2e::kSdlAudioThread, false); !closed) return closed;
  return e2e::WaitForOtherThreadsAtRest(pid);
}

TEST(KelvaneWaiting, TheWaitForAKeyAfterASoundSleepsUntilTheKeyComes) {
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  TmuxSession tmux;
  tmux.Start({(game.dir.path() / "kelvane").string()}, game.dir.path());
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  const int pid = e2e::PaneProgram(tmux);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(OutputAtRest(pid));
  const std::uint64_t at_the_main_screen = SleepsOver(pid, std::chrono::seconds(3));

  tmux.Keys({"p"});
  ASSERT_TRUE(e2e::WaitForThread(pid, e2e::kSdlAudioThread, true)) << "no sound was played";
  ASSERT_TRUE(OutputAtRest(pid));
  const std::uint64_t after_the_sound = SleepsOver(pid, std::chrono::seconds(3));
  EXPECT_EQ(at_the_main_screen, 0u) << "wakeups in 3 s at the main screen";
  EXPECT_EQ(after_the_sound, 0u) << "wakeups in 3 s while waiting for a key after a sound";

  tmux.Keys({"x", "q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

TEST(KelvaneQuit, AfterASoundEndsWithCodeZero) {
  // The sound opens the audio output anew, from the output's own thread, after it had closed at
  // the main screen; the quit then closes everything that was opened. Under the sanitizers a
  // leak at the exit would make the exit code that of LeakSanitizer.
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  TmuxSession tmux;
  tmux.Start({(game.dir.path() / "kelvane").string()}, game.dir.path());
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  const int pid = e2e::PaneProgram(tmux);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(e2e::WaitForThread(pid, e2e::kSdlAudioThread, false));
  tmux.Keys({"p"});
  ASSERT_TRUE(e2e::WaitForThread(pid, e2e::kSdlAudioThread, true)) << "no sound was played";
  tmux.Keys({"x", "q"});
  EXPECT_EQ(tmux.WaitForExit(std::chrono::seconds(20)), 0);
}

}  // namespace
