// The real program's bus end to end: with SDL's disk audio driver there is a card at 0x220, and
// a sound played through it lands in the disk driver's file as signed 16-bit mono at 44,100 Hz;
// with no audio driver there is no card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "fakes.h"
#include "host_sound_card.h"
#include "kelvane.h"
#include "temp_dir.h"
#include "text_screen.h"
#include "wad_builder.h"

namespace {

using wadtools::Bytes;

std::vector<std::int16_t> ReadS16(const std::string& path) {
  const Bytes raw = wadtools::ReadFileBytes(path);
  std::vector<std::int16_t> samples(raw.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
  }
  return samples;
}

TEST(HostPortBus, WithoutAnAudioDeviceThereIsNoCard) {
  ::setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
  const auto bus = platform::OpenHostPortBus();
  const std::int16_t speed = 50;
  kelvane::SoundBlaster card(*bus, speed);
  card.DetectBlaster();
  EXPECT_FALSE(card.CardPresent);
  EXPECT_EQ(bus->inb(0x22E), 0xFF);
}

TEST(HostPortBus, PlaysASquareWaveIntoTheDiskDriversFile) {
  testing_support::TempDir game;
  const std::string audio_file = game.dir() + "audio.raw";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", audio_file.c_str(), 1);
  ::unsetenv("SDL_DISKAUDIODELAY");  // paced like a real device

  // A quarter of a second of a 275.6 Hz square wave: 20 samples at 0xC0, 20 at 0x40.
  constexpr int kHalfPeriod = 20, kCycles = 69;
  Bytes wad(100, 0x80);
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    wad.insert(wad.end(), kHalfPeriod, 0xC0);
    wad.insert(wad.end(), kHalfPeriod, 0x40);
  }
  wad.insert(wad.end(), 100, 0x80);
  wadtools::WriteFileBytes(game.dir() + "doom1.wad", wad);

  {
    const auto bus = platform::OpenHostPortBus();
    testing_support::TestDirectories dirs(game.dir() + "kelvane");
    platform::PosixFiles files;
    platform::TextScreen screen;
    testing_support::ScriptedKeyboard keys;
    keys.Type("p");
    testing_support::RecordingClock clock;
    kelvane::Kelvane k({files, dirs, screen, keys, clock, *bus}, {});
    k.ProgDir = game.dir();
    k.WadName = "doom1.wad";
    k.Card.DetectBlaster();
    ASSERT_TRUE(k.Card.CardPresent);
    EXPECT_EQ(k.Card.CardBase, 0x220);
    EXPECT_TRUE(k.Card.ResetDSP());
    k.PlaySound(0, static_cast<std::int32_t>(wad.size()));
    EXPECT_EQ(keys.Left(), 1u);
  }
  const std::vector<std::int16_t> out = ReadS16(audio_file);
  const auto loud = [](std::int16_t s) { return s > 12000 || s < -12000; };
  const auto first = std::find_if(out.begin(), out.end(), loud);
  const auto last = std::find_if(out.rbegin(), out.rend(), loud).base();
  ASSERT_NE(first, out.end());
  // Four device samples for each DAC sample, the square wave's length to within 1%.
  EXPECT_NEAR(double(last - first), kCycles * 2 * kHalfPeriod * 4.0,
              kCycles * 2 * kHalfPeriod * 0.04);
  std::vector<long> half_periods;
  auto edge = first;
  for (auto it = first + 1; it < last; ++it) {
    if ((*it >= 0) != (*(it - 1) >= 0)) {
      half_periods.push_back(it - edge);
      edge = it;
    }
  }
  half_periods.erase(half_periods.begin());  // the first edge is where the sound began
  ASSERT_EQ(half_periods.size(), std::size_t(kCycles * 2 - 2));
  for (const long half : half_periods) EXPECT_NEAR(half, kHalfPeriod * 4, 1);
  // The plateaus hold the samples' values: (0xC0 - 128) x 256 and (0x40 - 128) x 256.
  const std::size_t top = std::count(first, last, std::int16_t{16384});
  const std::size_t bottom = std::count(first, last, std::int16_t{-16384});
  EXPECT_GT(top, std::size_t(kCycles * 70));
  EXPECT_GT(bottom, std::size_t(kCycles * 70));
}

}  // namespace
