// SPDX-License-Identifier: GPL-2.0-or-later
// DMX sound lumps to plain samples, and the averaging resampler, on small hand-made inputs.
#include "dmx_sound.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace wadtools {
namespace {

Bytes DmxLump(std::uint16_t format, std::uint16_t rate, std::uint32_t count, std::size_t data) {
  Bytes lump(8 + data);
  PutLe16(lump, 0, format);
  PutLe16(lump, 2, rate);
  PutLe32(lump, 4, count);
  std::iota(lump.begin() + 8, lump.end(), std::uint8_t{0});  // sample k holds k
  return lump;
}

TEST(DecodeDmxSound, PlaysAllButThePadsAtBothEnds) {
  const std::optional<DecodedSound> sound = DecodeDmxSound(DmxLump(3, 22050, 40, 40));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->rate, 22050u);
  EXPECT_EQ(sound->samples, (Bytes{16, 17, 18, 19, 20, 21, 22, 23}));
}

TEST(DecodeDmxSound, BytesBehindTheCountAreNotSamples) {
  const std::optional<DecodedSound> sound = DecodeDmxSound(DmxLump(3, 11025, 33, 50));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->samples, Bytes{16});
}

TEST(DecodeDmxSound, RefusesLumpsThatAreNoUsableSound) {
  struct Row {
    const char* what;
    Bytes lump;
  };
  const Row rows[] = {
      {"shorter than the header", Bytes{3, 0, 0x11, 0x2B, 40, 0, 0}},
      {"format 2", DmxLump(2, 11025, 40, 40)},
      {"rate 0", DmxLump(3, 0, 40, 40)},
      {"count past the lump", DmxLump(3, 11025, 41, 40)},
      {"a huge count", DmxLump(3, 11025, 0xFFFFFFFF, 40)},
      {"nothing between the pads", DmxLump(3, 11025, 32, 40)},
  };
  for (const Row& row : rows) EXPECT_FALSE(DecodeDmxSound(row.lump)) << row.what;
}

// A RIFF WAVE file whose first four bytes a DMX header (format 3) has overwritten.
Bytes WaveBehindDmx(std::uint16_t bits, std::uint32_t data_size, const Bytes& data) {
  Bytes lump = {3, 0, 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  const std::size_t fmt = lump.size();
  lump.resize(fmt + 4 + 16);
  PutLe32(lump, fmt, 16);
  PutLe16(lump, fmt + 4, 1);      // PCM
  PutLe16(lump, fmt + 6, 1);      // mono
  PutLe32(lump, fmt + 8, 11025);  // rate
  PutLe16(lump, fmt + 18, bits);
  for (char c : std::string("data")) lump.push_back(static_cast<std::uint8_t>(c));
  lump.resize(lump.size() + 4);
  PutLe32(lump, lump.size() - 4, data_size);
  lump.insert(lump.end(), data.begin(), data.end());
  return lump;
}

TEST(DecodeDmxSound, TakesTheDataChunkOfAWaveBehindTheHeader) {
  const std::optional<DecodedSound> sound = DecodeDmxSound(WaveBehindDmx(8, 3, {7, 8, 9}));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->rate, 11025u);
  EXPECT_EQ(sound->samples, (Bytes{7, 8, 9}));
  EXPECT_FALSE(DecodeDmxSound(WaveBehindDmx(16, 4, {7, 8, 9, 10}))) << "16-bit samples";
  EXPECT_FALSE(DecodeDmxSound(WaveBehindDmx(8, 4, {7, 8, 9}))) << "data chunk past the lump";
}

TEST(Resample, AveragesOverEachOutputSample) {
  struct Row {
    std::uint32_t from;
    Bytes in;
    Bytes out;
  };
  const Row rows[] = {
      {11025, {1, 2, 3}, {1, 2, 3}},
      {22050, {10, 20, 1, 2, 200}, {15, 2}},  // 1.5 rounds up; the odd last sample is dropped
      {44100, {0, 4, 8, 12, 100, 100, 100, 104}, {6, 101}},
      {8000, {0, 80}, {0, 50}},  // the second spans 0.378 of the 0 and 0.622 of the 80
      {22050, {}, {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Resample(row.in, row.from, 11025), row.out) << "from " << row.from;
  }
}

TEST(Resample, FiltersInsteadOfDroppingSamples) {
  Bytes buzz(22050);  // the highest frequency at 22,050 Hz: 0, 255, 0, 255, ...
  for (std::size_t i = 1; i < buzz.size(); i += 2) buzz[i] = 255;
  const Bytes out = Resample(buzz, 22050, 11025);
  ASSERT_EQ(out.size(), 11025u);
  for (std::uint8_t sample : out) ASSERT_EQ(sample, 128);

  const Bytes level(16000, 77);  // a rate that does not divide: a constant stays constant
  const Bytes converted = Resample(level, 16000, 11025);
  EXPECT_EQ(converted.size(), 11025u);
  for (std::uint8_t sample : converted) ASSERT_EQ(sample, 77);
}

}  // namespace
}  // namespace wadtools
