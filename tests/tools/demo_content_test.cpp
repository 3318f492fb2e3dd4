// SPDX-License-Identifier: GPL-2.0-or-later
// Gathering the demo content: which source each sound and the pictures come from, and the
// Freedoom import checked against Freedoom's own bytes.
#include "demo_content.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kelvane_wad.h"
#include "require_peer.h"

namespace wadtools {
namespace {

// Builds a DMX lump: an 8-byte header, then the samples between two pads of 16 bytes that repeat
// the first and last sample. The length field counts the pads, so {5, 6, 7} gives 35 in a lump of
// 43 bytes. `samples` must not be empty.
Bytes Dmx11025(const Bytes& samples) {
  Bytes lump(8, 0);
  PutLe16(lump, 0, 3);
  PutLe16(lump, 2, 11025);
  PutLe32(lump, 4, static_cast<std::uint32_t>(samples.size() + 32));
  lump.insert(lump.end(), 16, samples.front());
  lump.insert(lump.end(), samples.begin(), samples.end());
  lump.insert(lump.end(), 16, samples.back());
  return lump;
}

Bytes Picture() { return EncodePicture(2, 2, {1, 2, -1, 3}, 0, 0); }

// Sounds are picked one by one, while the pictures come from one source. Both sources hold the
// same palette and colormap, so the damaged HELP1 is what rules out the first for pictures, though
// its pistol is still used.
TEST(GatherDemoContent, TakesEachPartFromTheFirstSourceThatHasIt) {
  const Bytes palette(768, 9), colormap(256, 0);
  Bytes broken_help1 = Picture();
  // Column offsets start after the 8-byte picture header and take 4 bytes each, so the second is
  // at 8 + 4 = 12.
  PutLe32(broken_help1, 12, 500);  // second column's posts outside the lump
  std::vector<ContentSource> sources;
  sources.push_back({"first", WadReader(WadBuilder()
                                            .Add("PLAYPAL", palette)
                                            .Add("COLORMAP", colormap)
                                            .Add("HELP1", broken_help1)
                                            .Add("DSPISTOL", Dmx11025({5, 6, 7}))
                                            .Add("DSSHOTGN", {3, 0})  // no usable sound
                                            .Build())});
  sources.push_back({"second", WadReader(WadBuilder()
                                             .Add("PLAYPAL", palette)
                                             .Add("COLORMAP", colormap)
                                             .Add("HELP1", Picture())
                                             .Add("TITLEPIC", Picture())
                                             .Add("PLAYA1", {1, 0, 1, 0})  // not a picture
                                             .Add("DSPISTOL", Dmx11025({1}))
                                             .Add("DSSHOTGN", Dmx11025({8, 9}))
                                             .Build())});
  const GatheredContent gathered = GatherDemoContent(sources);

  EXPECT_EQ(gathered.sound_origins[0], "first");
  EXPECT_EQ(gathered.content.sounds[0].samples, (Bytes{5, 6, 7}));
  EXPECT_EQ(gathered.sound_origins[1], "second");
  EXPECT_EQ(gathered.content.sounds[1].samples, (Bytes{8, 9}));
  // Neither source has the third sound, so it falls back to the synthesized one.
  EXPECT_EQ(gathered.sound_origins[2], "synthesized");
  EXPECT_EQ(gathered.content.sounds[2].samples, SynthesizedContent().sounds[2].samples);
  EXPECT_EQ(gathered.content.sounds[2].lump, "DSSGCOCK");

  EXPECT_EQ(gathered.picture_origin, "second");
  EXPECT_EQ(gathered.content.playpal, palette);
  // PLAYA1 is in the chosen source too, but it is no picture and must be left out.
  ASSERT_EQ(gathered.content.pictures.size(), 2u);
  EXPECT_EQ(gathered.content.pictures[0].name, "HELP1");
  EXPECT_EQ(gathered.content.pictures[1].name, "TITLEPIC");
}

TEST(GatherDemoContent, WithoutSourcesIsTheSynthesizedContent) {
  const GatheredContent gathered = GatherDemoContent({});
  const WadContent synthesized = SynthesizedContent();
  EXPECT_EQ(gathered.picture_origin, "synthesized");
  EXPECT_EQ(gathered.content.playpal, synthesized.playpal);
  // An assertion that ends the test, because the loop below indexes 61 sounds.
  ASSERT_EQ(gathered.content.sounds.size(), 61u);
  for (std::size_t i = 0; i < 61; ++i) {
    EXPECT_EQ(gathered.content.sounds[i].samples, synthesized.sounds[i].samples);
  }
}

// Freedoom's lump read straight from its file: its directory, the DMX header, the pads.
Bytes FreedoomSamples(const Bytes& iwad, const std::string& name, std::uint16_t* rate) {
  // The WAD header holds the entry count at byte 4 and the directory's position at byte 8.
  const std::uint32_t count = GetLe32(iwad, 4), dir = GetLe32(iwad, 8);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = dir + 16 * i;
    // An entry is 16 bytes with its name in the last 8, padded with zeros when shorter. Going
    // through c_str() cuts the padding off before the comparison.
    if (std::string(iwad.begin() + at + 8, iwad.begin() + at + 16).c_str() != name) continue;
    const std::size_t lump = GetLe32(iwad, at);
    *rate = GetLe16(iwad, lump + 2);
    const std::size_t samples = GetLe32(iwad, lump + 4);
    // Skips the header and the first pad and stops before the last pad: a length of 35 gives bytes
    // 24 to 26 of the lump, 3 samples.
    return Bytes(iwad.begin() + lump + 8 + 16, iwad.begin() + lump + 8 + samples - 16);
  }
  // A missing lump leaves *rate as it was, so the caller's starting 0 fails its rate check.
  return {};
}

TEST(FreedoomImport, PistolIsFreedoomsPistolAt11025Hz) {
  REQUIRE_PEER(std::filesystem::exists(FREEDOOM1_WAD), "Freedoom");
  const Bytes iwad = ReadFileBytes(FREEDOOM1_WAD);
  std::uint16_t rate = 0;
  const Bytes original = FreedoomSamples(iwad, "DSPISTOL", &rate);
  ASSERT_EQ(rate, 22050) << "the check below averages pairs";
  // The loop reads pairs up to index 1999, so the original must be at least that long.
  ASSERT_GT(original.size(), 2000u);

  std::vector<ContentSource> sources;
  sources.push_back({"freedoom1.wad", WadReader(iwad)});
  const GatheredContent gathered = GatherDemoContent(sources);
  EXPECT_EQ(gathered.sound_origins[0], "freedoom1.wad");
  const BuiltWad built = BuildKelvaneWad(WadKind::kShareware110, gathered.content);
  // The sound editor's range starts one byte before the first sample.
  const std::size_t first = static_cast<std::size_t>(built.layout.Position(1)) + 1;
  for (std::size_t k = 0; k < 1000; ++k) {
    // Halving the rate makes one sample of two, with halves rounded up: 128 and 129 give (257 + 1)
    // / 2 = 129. A mean of 0 is expected as 1.
    const int mean = (original[2 * k] + original[2 * k + 1] + 1) / 2;
    ASSERT_EQ(built.bytes[first + k], std::max(mean, 1)) << "sample " << k;
  }
  const std::optional<Bytes> help1 = WadReader(built.bytes).Find("HELP1");
  // The picture must come through the import byte for byte.
  EXPECT_EQ(help1, WadReader(iwad).Find("HELP1"));
}

}  // namespace
}  // namespace wadtools
