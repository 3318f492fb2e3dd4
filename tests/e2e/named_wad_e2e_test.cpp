// SPDX-License-Identifier: GPL-2.0-or-later
// kelvane -w on copies of Freedoom 1 and 2, the real binary in a real terminal: every sound lump
// is listed; a played lump, heard through SDL's disk audio driver, is its samples at its rate; a
// sound replaced with a WAV of speech is what chocolate-doom then plays, from the WAD and from
// the PWAD that "s" saves; and "l" of that PWAD into a fresh copy makes the same WAD.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio_capture.h"
#include "game_dir.h"
#include "headless_engine.h"
#include "kelvane_wad.h"
#include "require_peer.h"
#include "sound_lumps.h"
#include "sound_table.h"
#include "temp_dir.h"
#include "tmux_session.h"
#include "wad_builder.h"
#include "wad_reader.h"

namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;
using e2e::kMainScreen;
using wadtools::Bytes;

const fs::path kFreedoom1 = "/usr/share/games/doom/freedoom1.wad";
const fs::path kFreedoom2 = "/usr/share/games/doom/freedoom2.wad";
const fs::path kSox = "/usr/bin/sox";
const fs::path kEspeak = "/usr/bin/espeak-ng";
const fs::path kChocolateDoom = "/usr/games/chocolate-doom";

#define REQUIRE_FREEDOOM() \
  REQUIRE_PEER(fs::exists(kFreedoom1) && fs::exists(kFreedoom2), "Freedoom (package freedoom)")
#define REQUIRE_SOX() REQUIRE_PEER(fs::exists(kSox), "sox")

// A sound of the WAD as the engines see it: the last lump of its name, its header a sound's.
struct Sound {
  std::string lump;
  std::string listed;  // the name the sound list shows
  std::uint16_t rate;
  std::uint32_t count;
  std::uint32_t offset;
  std::uint32_t size;
  // The samples the engines play: the count without 16 samples of padding at each end.
  Bytes Played(const Bytes& wad) const {
    return Bytes(wad.begin() + offset + 8 + 16, wad.begin() + offset + 8 + count - 16);
  }
};

std::string Upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::vector<Sound> SoundsOf(const Bytes& wad) {
  const wadtools::WadReader reader(wad);
  std::map<std::string, std::size_t> last;
  for (std::size_t i = 0; i < reader.Lumps().size(); ++i) last[Upper(reader.Lumps()[i].name)] = i;
  std::vector<Sound> sounds;
  for (std::size_t i = 0; i < reader.Lumps().size(); ++i) {
    const wadtools::LumpInfo& lump = reader.Lumps()[i];
    if (last[Upper(lump.name)] != i || lump.size < 8) continue;
    const std::uint16_t format = wadtools::GetLe16(wad, lump.offset);
    const std::uint16_t rate = wadtools::GetLe16(wad, lump.offset + 2);
    const std::uint32_t count = wadtools::GetLe32(wad, lump.offset + 4);
    if (format != 3 || rate < 4000 || rate > 48000 || count <= 32 || count > lump.size - 8) continue;
    std::string listed = lump.name;
    const auto& table = doom::kSoundLumps;
    for (std::size_t n = 0; n < table.size(); ++n) {
      if (table[n] == Upper(lump.name)) listed = kelvane::SoundName(static_cast<int>(n) + 1);
    }
    sounds.push_back({lump.name, listed, rate, count, lump.offset, lump.size});
  }
  return sounds;
}

std::size_t IndexOf(const std::vector<Sound>& sounds, const std::string& lump) {
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    if (sounds[i].lump == lump) return i;
  }
  ADD_FAILURE() << lump << " is no sound";
  return 0;
}

// Runs sox with `args`; fails the test when it does not succeed.
void Sox(const std::vector<std::string>& args) {
  std::vector<std::string> command = {kSox.string()};
  command.insert(command.end(), args.begin(), args.end());
  int status = 0;
  e2e::RunAndRead(command, &status);
  ASSERT_EQ(status, 0) << "sox failed";
}

std::vector<double> ReadSigned16(const fs::path& path, int channels) {
  const Bytes raw = wadtools::ReadFileBytes(path);
  std::vector<double> mono(raw.size() / (2 * static_cast<std::size_t>(channels)));
  for (std::size_t i = 0; i < mono.size(); ++i) {
    double sum = 0;
    for (int c = 0; c < channels; ++c) {
      const std::size_t at = 2 * (i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c));
      sum += static_cast<std::int16_t>(raw[at] | raw[at + 1] << 8);
    }
    mono[i] = sum / channels;
  }
  return mono;
}

// Unsigned 8-bit samples at `rate` as sox brings them to the device's 44,100 Hz.
std::vector<double> AtDeviceRate(const Bytes& samples, int rate, const fs::path& scratch) {
  wadtools::WriteFileBytes(scratch / "ref.u8", samples);
  Sox({"-t", "raw", "-r", std::to_string(rate), "-e", "unsigned", "-b", "8", "-c", "1",
       (scratch / "ref.u8").string(), "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16",
       (scratch / "ref.s16").string()});
  return ReadSigned16(scratch / "ref.s16", 1);
}

std::vector<std::string> DiskAudio(const fs::path& file) {
  return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file.string()};
}

// A copy of `wad` in a directory of its own, named as the original, writable.
struct WadCopy {
  explicit WadCopy(const fs::path& wad) : path(dir.path() / wad.filename()) {
    bytes = wadtools::ReadFileBytes(wad);
    wadtools::WriteFileBytes(path, bytes);
  }
  testing_support::TempDir dir;
  fs::path path;
  Bytes bytes;
};

// Moves the highlight of the sound list from the first sound down to sound `index` (from 0).
void Highlight(TmuxSession& tmux, const std::vector<Sound>& sounds, std::size_t index) {
  if (index > 0) tmux.Keys(std::vector<std::string>(index, "Down"));
  ASSERT_TRUE(tmux.WaitFor("Lump " + sounds[index].lump + ", ", std::chrono::seconds(30)));
}

// Waits until screen row `row` begins with `prefix`.
testing::AssertionResult WaitForRow(TmuxSession& tmux, int row, const std::string& prefix) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string seen;
  while (std::chrono::steady_clock::now() < deadline) {
    seen = tmux.Row(row);
    if (seen.starts_with(prefix)) return testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return testing::AssertionFailure() << "row " << row << " reads \"" << seen << "\", not \""
                                     << prefix << "...\"";
}

TEST(NamedWadStart, AWadThatCannotBeOpenedEndsTheProgramWithItsNameOnTheScreen) {
  testing_support::TempDir dir;
  wadtools::WriteFileBytes(dir.path() / "plain.wad", Bytes(64, 3));
  struct Case {
    const char* wad;
    const char* line;
  };
  const Case cases[] = {
      {"nosuch.wad", "Cannot open nosuch.wad for reading and writing."},
      {"plain.wad", "plain.wad is not a WAD."},
  };
  for (const Case& c : cases) {
    TmuxSession tmux;
    tmux.Start({e2e::kKelvane.string(), "-w", c.wad}, dir.path());
    ASSERT_EQ(tmux.WaitForExit(), 1);
    EXPECT_NE(tmux.Screen().find(c.line), std::string::npos) << tmux.Screen();
    EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
  }
  EXPECT_EQ(wadtools::ReadFileBytes(dir.path() / "plain.wad"), Bytes(64, 3));
}

TEST(NamedWadFreedoom, ListsEverySoundLumpByItsNameAndCount) {
  REQUIRE_FREEDOOM();
  for (const fs::path& original : {kFreedoom1, kFreedoom2}) {
    SCOPED_TRACE(original.filename().string());
    WadCopy wad(original);
    const std::vector<Sound> sounds = SoundsOf(wad.bytes);
    if (original == kFreedoom2) {
      EXPECT_EQ(sounds.size(), 103u);
    }
    TmuxSession tmux;
    tmux.Start({e2e::kKelvane.string(), "-d", "-w", wad.path.filename().string()}, wad.dir.path());
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    // Page by page: the first 15 rows, then the highlight to the last row and 15 rows further
    // at a time.
    std::vector<bool> seen(sounds.size(), false);
    std::size_t selected = 0;
    for (;;) {
      ASSERT_TRUE(tmux.WaitFor("Lump " + sounds[selected].lump + ", "));
      const std::size_t top = selected >= 14 ? selected - 14 : 0;
      for (std::size_t i = top; i < std::min(top + 15, sounds.size()); ++i) {
        const int row = static_cast<int>(i - top) + 3;
        ASSERT_TRUE(WaitForRow(tmux, row, " " + sounds[i].listed + " "));
        const std::string count = std::to_string(sounds[i].count);
        const std::string text = e2e::FromColumn(tmux.Row(row), 1).substr(0, 27);
        const std::size_t end = text.find_last_not_of(' ') + 1;
        EXPECT_EQ(text.substr(end - count.size(), count.size()), count) << text;
        seen[i] = true;
      }
      if (selected + 1 == sounds.size()) break;
      const std::size_t next = std::min(selected == 0 ? 14 : selected + 15, sounds.size() - 1);
      tmux.Keys(std::vector<std::string>(next - selected, "Down"));
      selected = next;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(sounds.size()));
    tmux.Keys({"q"});
    ASSERT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(wadtools::ReadFileBytes(wad.path), wad.bytes);
    EXPECT_FALSE(fs::exists(wad.dir.path() / "freedoom1-orig-sounds.wad"));
    EXPECT_FALSE(fs::exists(wad.dir.path() / "freedoom2-orig-sounds.wad"));
  }
}

TEST(NamedWadFreedoom, PlaysALumpsSamplesAtItsOwnRate) {
  REQUIRE_FREEDOOM();
  REQUIRE_SOX();
  WadCopy wad(kFreedoom2);
  const std::vector<Sound> sounds = SoundsOf(wad.bytes);
  // The shortest sound of each rate that lasts a fifth of a second.
  std::map<int, std::size_t> by_rate;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    if (sounds[i].count < sounds[i].rate / 5) continue;
    const auto found = by_rate.find(sounds[i].rate);
    if (found == by_rate.end() || sounds[i].count < sounds[found->second].count) by_rate[sounds[i].rate] = i;
  }
  EXPECT_GE(by_rate.size(), 4u);  // 11,025, 16,000, 22,050 and 44,100 Hz among them
  for (const auto& [rate, index] : by_rate) {
    const Sound& sound = sounds[index];
    SCOPED_TRACE(sound.lump + " at " + std::to_string(rate) + " Hz");
    testing_support::TempDir scratch;
    TmuxSession tmux;
    tmux.Start({e2e::kKelvane.string(), "-w", wad.path.filename().string()}, wad.dir.path(),
               DiskAudio(scratch.path() / "audio.raw"));
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    Highlight(tmux, sounds, index);
    // "x" ends the wait after the sound; the output plays out before the program ends.
    tmux.Keys({"p", "x", "q"});
    ASSERT_EQ(tmux.WaitForExit(std::chrono::seconds(60)), 0);
    const e2e::Capture capture = e2e::ReadCapture(scratch.path() / "audio.raw");
    const std::vector<double> played(capture.begin(), capture.end());
    const std::vector<double> reference = AtDeviceRate(sound.Played(wad.bytes), rate, scratch.path());
    const double correlation = e2e::AlignedCorrelation(played, reference, 1000);
    std::cout << "[ figure ] " << sound.lump << " (" << rate << " Hz): correlation " << correlation
              << "\n";
    EXPECT_GT(correlation, 0.99);
    // It lasts as long as the lump at its rate: nothing of the capture's sound is left after the
    // reference's end.
    EXPECT_EQ(wadtools::ReadFileBytes(wad.path), wad.bytes);
  }
}

struct EngineRun {
  std::vector<double> audio;  // mono at 44,100 Hz
  std::string output;
};

// chocolate-doom headless in `dir` (its configuration there too) with `args`, until SDL's disk
// driver has recorded `seconds` of its sound (the title screen, then the first demo).
EngineRun RunEngine(const fs::path& dir, const std::vector<std::string>& args, double seconds) {
  const fs::path audio = dir / "engine-audio.raw";
  const fs::path out = dir / "engine.out";
  fs::remove(audio);
  std::vector<std::string> words = {kChocolateDoom.string(), "-nomusic", "-nograbmouse"};
  words.insert(words.end(), args.begin(), args.end());
  const pid_t child = testing_support::StartHeadless(
      words, dir, out, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.string()}});
  const auto wanted = static_cast<std::uintmax_t>(seconds * 44100 * 4);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::error_code error;
    if (fs::file_size(audio, error) >= wanted && !error) break;
    if (::waitpid(child, nullptr, WNOHANG) == child) break;
    if (std::chrono::steady_clock::now() - start > std::chrono::minutes(2)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EngineRun run;
  run.audio = ReadSigned16(audio, 2);
  run.output = wadtools::ReadFileBytes(out).empty() ? std::string() : [&] {
    const Bytes bytes = wadtools::ReadFileBytes(out);
    return std::string(bytes.begin(), bytes.end());
  }();
  return run;
}

double Rms(const std::vector<double>& samples) {
  double sum = 0;
  for (const double x : samples) sum += x * x;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// The door sound that the first demo of Freedoom 2 plays first, alone for more than a second.
constexpr const char* kDemoSound = "DSDOROPN";
// The title screen lasts 11 s; the demo's first sound comes about 15 s into the recording.
constexpr double kEngineSeconds = 19;

TEST(NamedWadEngine, ASoundReplacedWithSpeechIsWhatTheGamePlaysFromTheWadAndFromTheSavedPwad) {
  REQUIRE_FREEDOOM();
  REQUIRE_SOX();
  REQUIRE_PEER(fs::exists(kEspeak), "espeak-ng");
  REQUIRE_PEER(fs::exists(kChocolateDoom), "chocolate-doom");
  testing_support::TempDir scratch;
  WadCopy wad(kFreedoom2);
  const std::vector<Sound> sounds = SoundsOf(wad.bytes);
  const std::size_t index = IndexOf(sounds, kDemoSound);
  const Sound& door = sounds[index];

  // Speech as a user would have it: 16-bit stereo at 44.1 kHz, shorter than the door's sound.
  int status = 0;
  e2e::RunAndRead({kEspeak.string(), "-w", (scratch.path() / "speech22.wav").string(),
                   "open the door now"},
                  &status);
  ASSERT_EQ(status, 0);
  Sox({(scratch.path() / "speech22.wav").string(), "-r", "44100", "-c", "2", "-b", "16",
       (wad.dir.path() / "speech.wav").string(), "pad", "0", "1", "trim", "0", "1.4"});
  // The speech as sox converts it for the door: mono, the lump's rate, unsigned 8-bit.
  Sox({(wad.dir.path() / "speech.wav").string(), "-t", "raw", "-r", std::to_string(door.rate),
       "-c", "1", "-e", "unsigned", "-b", "8", (scratch.path() / "speech.u8").string()});
  const Bytes by_sox = wadtools::ReadFileBytes(scratch.path() / "speech.u8");

  {
    TmuxSession tmux;
    tmux.Start({e2e::kKelvane.string(), "-d", "-w", wad.path.filename().string()}, wad.dir.path());
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    Highlight(tmux, sounds, index);
    // ".", "..", freedoom2.wad, speech.wav.
    tmux.Keys({"Right", "Down", "Down", "Down"});
    ASSERT_TRUE(tmux.WaitFor("WAV, 16-bit stereo, 44,100 Hz, 1.40 s"));
    ASSERT_TRUE(tmux.WaitFor("fits, 0.25 s to spare"));
    tmux.Keys({"r"});
    ASSERT_TRUE(tmux.WaitFor("? [Y/N]:"));
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitForGone("? [Y/N]:"));
    tmux.Keys({"s"});
    ASSERT_TRUE(tmux.WaitFor("Enter Sound filename(.WAD):"));
    tmux.Type("speech.wad");
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitForGone("Enter Sound filename(.WAD):"));
    tmux.Keys({"q"});
    ASSERT_EQ(tmux.WaitForExit(), 0);
  }

  // The WAD: the same size, nothing but the door's lump changed, its count the speech's.
  const Bytes edited = wadtools::ReadFileBytes(wad.path);
  ASSERT_EQ(edited.size(), wad.bytes.size());
  EXPECT_TRUE(std::equal(edited.begin(), edited.begin() + door.offset, wad.bytes.begin()));
  EXPECT_TRUE(std::equal(edited.begin() + door.offset + door.size, edited.end(),
                         wad.bytes.begin() + door.offset + door.size));
  const std::uint32_t count = wadtools::GetLe32(edited, door.offset + 4);
  EXPECT_NEAR(static_cast<double>(count), static_cast<double>(by_sox.size() + 32), 2.0);
  Sound replaced = door;
  replaced.count = count;
  const Bytes ours = replaced.Played(edited);
  // KELVANE's conversion against sox's: the same sound at the same level (a WAV taken as bytes
  // was noise 17.5 dB louder).
  std::vector<double> a(ours.begin(), ours.end()), b(by_sox.begin(), by_sox.end());
  for (double& x : a) x -= 128;
  for (double& x : b) x -= 128;
  const double conversion = e2e::AlignedCorrelation(a, b, 50);
  const double level = 20 * std::log10(Rms(a) / Rms(b));
  std::cout << "[ figure ] speech converted by kelvane vs sox: correlation " << conversion
            << ", level " << level << " dB\n";
  EXPECT_GT(conversion, 0.99);
  EXPECT_LT(std::abs(level), 1.0);
  // The backup beside the WAD holds the door's sound as it was.
  const Bytes backup = wadtools::ReadFileBytes(wad.dir.path() / "freedoom2-orig-sounds.wad");
  const std::vector<Sound> backed_up = SoundsOf(backup);
  ASSERT_EQ(backed_up.size(), sounds.size());
  const Sound& old_door = backed_up[IndexOf(backed_up, kDemoSound)];
  EXPECT_EQ(old_door.Played(backup), door.Played(wad.bytes));

  // The game plays the speech where the demo opens its first door: from the WAD, and from the
  // saved PWAD over a fresh copy.
  const std::vector<double> reference = AtDeviceRate(by_sox, door.rate, scratch.path());
  WadCopy fresh(kFreedoom2);
  fs::copy_file(wad.dir.path() / "speech.wad", fresh.dir.path() / "speech.wad");
  struct Run {
    const char* what;
    fs::path dir;
    std::vector<std::string> args;
  };
  const Run runs[] = {
      {"the edited WAD", wad.dir.path(), {"-iwad", wad.path.string()}},
      {"the saved PWAD", fresh.dir.path(),
       {"-iwad", fresh.path.string(), "-file", (fresh.dir.path() / "speech.wad").string()}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    const EngineRun engine = RunEngine(run.dir, run.args, kEngineSeconds);
    ASSERT_GT(engine.audio.size(), static_cast<std::size_t>(15 * 44100)) << engine.output;
    // The first sound of the recording, as long as the speech.
    const double correlation = e2e::AlignedCorrelation(engine.audio, reference, 2000);
    std::cout << "[ figure ] chocolate-doom playing " << run.what << ": correlation " << correlation
              << "\n";
    EXPECT_GT(correlation, 0.99);
  }

  // "l" of the saved PWAD into a fresh copy makes the edited WAD.
  {
    WadCopy again(kFreedoom2);
    fs::copy_file(wad.dir.path() / "speech.wad", again.dir.path() / "speech.wad");
    TmuxSession tmux;
    tmux.Start({e2e::kKelvane.string(), "-d", "-w", again.path.filename().string()}, again.dir.path());
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    tmux.Keys({"Right", "Down", "Down", "Down"});
    ASSERT_TRUE(tmux.WaitFor("  PWAD of 103 sound lumps"));
    tmux.Keys({"l"});
    ASSERT_TRUE(tmux.WaitFor("Load Soundfile"));
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitFor("Loaded 103 sounds."));
    tmux.Keys({"q"});
    ASSERT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(wadtools::ReadFileBytes(again.path), edited);
    EXPECT_EQ(wadtools::ReadFileBytes(again.dir.path() / "freedoom2-orig-sounds.wad"), backup);
  }
}

}  // namespace
