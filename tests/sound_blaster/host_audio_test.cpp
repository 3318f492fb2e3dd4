// SPDX-License-Identifier: GPL-2.0-or-later
// The real program's card end to end: with SDL's disk audio driver there is a card at 0x220, and
// what is played through it lands in the disk driver's file as signed 16-bit mono at 44,100 Hz;
// with no audio driver there is no card. The card is driven on an unpaced bus, as fast as its
// output takes the samples, and the disk driver plays them out in real time: what reaches the
// file does not depend on how busy the machine is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "card_calibration.h"
#include "fakes.h"
#include "host_sound_card.h"
#include "kelvane.h"
#include "temp_dir.h"
#include "text_screen.h"
#include "tone_analysis.h"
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

// Plays `bytes` as a WAD sound at `speed` through the host card into the disk driver's file, and
// returns the file once the output has played everything out. The WAD holds them after a byte 0,
// the last byte of a sound's header, at the sound's Position.
std::vector<std::int16_t> PlayThroughHostCard(const Bytes& bytes, std::int16_t speed) {
  testing_support::TempDir game;
  const std::string audio_file = game.dir() + "audio.raw";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", audio_file.c_str(), 1);
  ::unsetenv("SDL_DISKAUDIODELAY");  // paced like a real device
  Bytes wad(1 + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), wad.begin() + 1);
  wadtools::WriteFileBytes(game.dir() + "doom1.wad", wad);
  {
    const auto bus = platform::OpenHostPortBus(kelvane::kBusTicksPerSecond, nullptr);
    testing_support::TestDirectories dirs(game.dir() + "kelvane");
    platform::PosixFiles files;
    platform::TextScreen screen;
    testing_support::ScriptedKeyboard keys;
    keys.Type("p");
    testing_support::RecordingClock clock;
    kelvane::Kelvane k({files, dirs, screen, keys, clock, *bus}, {});
    k.ProgDir = game.dir();
    k.WadName = "doom1.wad";
    k.Speed = speed;
    k.Card.DetectBlaster();
    EXPECT_TRUE(k.Card.CardPresent());
    EXPECT_EQ(k.Card.CardBase(), 0x220);
    EXPECT_TRUE(k.Card.ResetDSP());
    k.PlaySound(0, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(keys.Left(), 1u);
  }
  return ReadS16(audio_file);
}

double DacRate(int speed) { return double(kelvane::kBusTicksPerSecond) / (speed + 8); }

TEST(HostPortBus, WithoutAnAudioDeviceThereIsNoCard) {
  ::setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
  const auto bus = platform::OpenHostPortBus(kelvane::kBusTicksPerSecond);
  kelvane::SoundBlaster card(*bus);
  card.DetectBlaster();
  EXPECT_FALSE(card.CardPresent());
  EXPECT_EQ(bus->inb(0x22E), 0xFF);
}

TEST(HostPortBus, PlaysASquareWaveIntoTheDiskDriversFile) {
  // A quarter of a second of a 275.6 Hz square wave: 20 samples at 0xC0, 20 at 0x40.
  constexpr int kHalfPeriod = 20, kCycles = 69;
  Bytes wad(100, 0x80);
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    wad.insert(wad.end(), kHalfPeriod, 0xC0);
    wad.insert(wad.end(), kHalfPeriod, 0x40);
  }
  wad.insert(wad.end(), 100, 0x80);
  const std::vector<std::int16_t> out = PlayThroughHostCard(wad, 50);
  const auto loud = [](std::int16_t s) { return s > 12000 || s < -12000; };
  const auto first = std::find_if(out.begin(), out.end(), loud);
  const auto last = std::find_if(out.rbegin(), out.rend(), loud).base();
  ASSERT_NE(first, out.end());
  // Four device samples for each DAC sample, the square wave's length to within 1%.
  EXPECT_NEAR(double(last - first), kCycles * 2 * kHalfPeriod * 4.0,
              kCycles * 2 * kHalfPeriod * 0.04);
  std::vector<std::ptrdiff_t> edges;
  for (auto it = first + 1; it < last; ++it) {
    if ((*it >= 0) != (*(it - 1) >= 0)) edges.push_back(it - out.begin());
  }
  ASSERT_EQ(edges.size(), std::size_t(kCycles * 2 - 1));
  for (std::size_t i = 1; i < edges.size(); ++i) {
    EXPECT_NEAR(edges[i] - edges[i - 1], kHalfPeriod * 4, 1) << i;
  }
  // The plateaus hold the samples' values, (0xC0 - 128) x 256 and (0x40 - 128) x 256: the
  // middle of each, where the edges' ringing has faded, averages them to within 1%.
  for (std::size_t i = 1; i < edges.size(); ++i) {
    const auto from = out.begin() + edges[i - 1] + kHalfPeriod,
               to = out.begin() + edges[i] - kHalfPeriod;
    double sum = 0;
    for (auto it = from; it < to; ++it) sum += *it;
    const double mean = sum / double(to - from);
    EXPECT_NEAR(std::abs(mean), 16384, 164) << i;
  }
}

TEST(HostPortBus, TonesComeOutWithoutImagesAndWithAFlatPassband) {
  // Full-scale tones of 0.6 s each, 0.1 s of silence before each: their images and aliases, from
  // the image of 5 kHz up to 22,050 Hz, at least 90 dB below them; tones up to 0.45 of the DAC's
  // rate within 0.5 dB of each other.
  struct Case {
    int speed;
    std::vector<double> tones;  // those up to 5 kHz are checked for images
  } cases[] = {{50, {20, 1000, 3000, 0.45 * DacRate(50), 5000}},
               {25, {20, 1000, 5000, 0.45 * DacRate(25)}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    const double rate = DacRate(c.speed);
    const std::size_t silence = std::size_t(0.1 * rate), tone = std::size_t(0.6 * rate);
    Bytes wad;
    for (const double hz : c.tones) {
      wad.insert(wad.end(), silence, 0x80);
      for (std::size_t i = 0; i < tone; ++i) {
        const double x = std::sin(2 * std::numbers::pi * hz * double(i) / rate);
        wad.push_back(static_cast<std::uint8_t>(std::lround(128 + 127 * x)));
      }
    }
    wad.insert(wad.end(), silence, 0x80);
    const std::vector<std::int16_t> out = PlayThroughHostCard(wad, std::int16_t(c.speed));
    const auto start = std::find_if(out.begin(), out.end(), [](std::int16_t s) { return s != 0; });
    ASSERT_NE(start, out.end());
    const double per_sample = sb_test::kDeviceRate / rate;
    constexpr std::size_t kWindow = 16384;
    std::vector<double> levels;
    for (std::size_t k = 0; k < c.tones.size(); ++k) {
      SCOPED_TRACE(c.tones[k]);
      // The tone's middle, from the first sound (the first tone's start, give or take the
      // filter's reach of 48 samples).
      const double middle = double(k * (silence + tone) + tone / 2) * per_sample;
      const std::size_t from = std::size_t(start - out.begin()) + std::size_t(middle) - kWindow / 2;
      ASSERT_LE(from + kWindow, out.size());
      const sb_test::ToneFigures figures =
          sb_test::MeasureTone(out, from, kWindow, c.tones[k], rate - 5000, 22050);
      levels.push_back(figures.level_db);
      if (c.tones[k] <= 5000) {
        EXPECT_LT(figures.worst_other_db, -90) << "at " << figures.worst_other_hz << " Hz";
      }
    }
    // 127/128 of full scale, as the bytes hold it.
    EXPECT_NEAR(levels[1], 20 * std::log10(127.0 * 256 / 32767), 0.05);
    for (std::size_t k = 0; k < c.tones.size(); ++k) {
      if (c.tones[k] <= 0.45 * rate + 1) {
        EXPECT_NEAR(levels[k], levels[1], 0.5) << c.tones[k];
      }
    }
  }
}

TEST(HostPortBus, ASoundsFirstAndLastSamplesMakeNoStepOfTheirOwn) {
  // A tenth of a second at 0xE0, from and back to silence: the device's samples rise and fall
  // as a band-limited edge, a quarter of the level per device sample at most, from and to exact
  // silence, and nothing is left over after the sound.
  Bytes wad(1102, 0xE0);
  const std::vector<std::int16_t> out = PlayThroughHostCard(wad, 50);
  const auto first = std::find_if(out.begin(), out.end(), [](std::int16_t s) { return s != 0; });
  const auto last =
      std::find_if(out.rbegin(), out.rend(), [](std::int16_t s) { return s != 0; }).base();
  ASSERT_NE(first, out.end());
  ASSERT_NE(first, out.begin());
  ASSERT_NE(last, out.end());
  constexpr int kLevel = 0x60 * 256;
  EXPECT_LT(std::abs(*first), kLevel / 100);
  EXPECT_LT(std::abs(*(last - 1)), kLevel / 100);
  int largest = 0;
  for (auto it = first; it <= last; ++it) largest = std::max(largest, std::abs(*it - *(it - 1)));
  EXPECT_LT(largest, kLevel * 3 / 10);
  const auto loud = std::count_if(first, last, [](std::int16_t s) { return s > kLevel / 2; });
  EXPECT_NEAR(double(loud), 1102 * 4, 2);
}

}  // namespace
