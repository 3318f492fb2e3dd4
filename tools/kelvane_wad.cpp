// SPDX-License-Identifier: GPL-2.0-or-later
#include "kelvane_wad.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "sound_lumps.h"

namespace wadtools {

namespace {

constexpr std::uint32_t kShareware099Offset = 1201959;
constexpr std::uint32_t kShareware110Offset = 1268358;
constexpr int kBaseSounds = 49;
constexpr int kAllSounds = static_cast<int>(doom::kSoundLumps.size());
constexpr std::uint32_t kMinSamples = 512;
constexpr std::uint32_t kMaxSamples = 65535;
constexpr std::uint32_t kTrailingData = 65536;  // the third byte of the count stays 0

// The end of the last sound's recorded range, counted from the first lump's start, must fall in
// [low, high): then the region's soundfile is exactly (high - start) / 1,024 whole blocks.
struct RegionTarget {
  std::int64_t low;
  std::int64_t high;
};
constexpr RegionTarget kBaseRegion{487 * 1024, 488 * 1024};        // .DAT of 499,712 bytes
constexpr RegionTarget kCommercialRegion{138 * 1024, 139 * 1024};  // .DAC of 142,336 bytes

std::int64_t RegionEnd(const std::vector<std::uint32_t>& counts) {
  std::int64_t end = 0;
  for (std::size_t i = 0; i + 1 < counts.size(); ++i) end += 8 + counts[i];
  return end + 7 + (counts.back() & 0xFF00);
}

// Scales the sample counts of one region so that its recorded end lands in the middle of the
// target, then settles the last bytes on the sounds before the last one.
std::vector<std::uint32_t> FitRegion(std::vector<std::uint32_t> counts, RegionTarget target) {
  const std::int64_t goal = (target.low + target.high) / 2;
  for (int round = 0; round < 8; ++round) {
    const double total = static_cast<double>(RegionEnd(counts));
    const double factor = static_cast<double>(goal) / total;
    for (auto& n : counts) {
      const double scaled = std::round(n * factor);
      n = static_cast<std::uint32_t>(std::clamp(scaled, double{kMinSamples}, double{kMaxSamples}));
    }
  }
  std::int64_t diff = goal - RegionEnd(counts);
  for (std::size_t i = 0; diff != 0 && i + 1 < counts.size(); ++i) {
    const std::int64_t count = counts[i];
    const std::int64_t room =
        diff > 0 ? std::int64_t{kMaxSamples} - count : std::int64_t{kMinSamples} - count;
    const std::int64_t step = diff > 0 ? std::min(diff, room) : std::max(diff, room);
    counts[i] = static_cast<std::uint32_t>(counts[i] + step);
    diff -= step;
  }
  const std::int64_t end = RegionEnd(counts);
  if (end < target.low || end >= target.high) {
    throw std::invalid_argument("the sounds cannot be fitted to the sound region");
  }
  return counts;
}

Bytes SoundLump(const Bytes& samples, std::uint32_t count) {
  Bytes lump(8 + count, 128);
  PutLe16(lump, 0, 3);
  PutLe16(lump, 2, 11025);
  PutLe32(lump, 4, count);
  for (std::uint32_t i = 0; i < count && i < samples.size(); ++i) {
    lump[8 + i] = std::max<std::uint8_t>(samples[i], 1);  // no sample byte can begin a header
  }
  return lump;
}

}  // namespace

std::uint32_t SoundOffsetOf(WadKind kind) {
  switch (kind) {
    case WadKind::kShareware099:
      return kShareware099Offset;
    case WadKind::kShareware110:
      return kShareware110Offset;
    case WadKind::kCommercial:
      break;
  }
  return kCommercialSoundOffset;
}

int SoundCountOf(WadKind kind) { return kind == WadKind::kCommercial ? kAllSounds : kBaseSounds; }

BuiltWad BuildKelvaneWad(WadKind kind, WadContent content) {
  if (content.sounds.size() != kAllSounds) throw std::invalid_argument("61 sounds are needed");
  if (content.playpal.size() < 768 || content.colormap.size() < 256) {
    throw std::invalid_argument("PLAYPAL or COLORMAP is too short");
  }
  const int sound_count = SoundCountOf(kind);
  std::vector<std::uint32_t> counts;
  for (int i = 0; i < sound_count; ++i) {
    counts.push_back(static_cast<std::uint32_t>(content.sounds[i].samples.size()));
  }
  std::vector<std::uint32_t> base(counts.begin(), counts.begin() + kBaseSounds);
  base = FitRegion(base, kBaseRegion);
  std::copy(base.begin(), base.end(), counts.begin());
  if (sound_count == kAllSounds) {
    std::vector<std::uint32_t> extra(counts.begin() + kBaseSounds, counts.end());
    extra = FitRegion(extra, kCommercialRegion);
    std::copy(extra.begin(), extra.end(), counts.begin() + kBaseSounds);
  }

  WadBuilder wad;
  wad.Add("PLAYPAL", content.playpal).Add("COLORMAP", content.colormap);
  for (const Picture& picture : content.pictures) wad.Add(picture.name, picture.lump);
  wad.Add("F_END", {});
  const std::uint32_t sound_offset = SoundOffsetOf(kind);
  if (wad.NextOffset() > sound_offset) throw std::invalid_argument("the pictures are too large");
  wad.PadTo(sound_offset);

  BuiltWad built;
  for (int i = 0; i < sound_count; ++i) {
    if (i == kBaseSounds) {
      const std::int32_t end49 =
          built.layout.Position(kBaseSounds) + built.layout.Length(kBaseSounds);
      wad.PadTo(static_cast<std::uint32_t>(end49) + kCommercialGap);
    }
    built.layout.lump_offsets.push_back(wad.NextOffset());
    built.layout.sample_counts.push_back(counts[i]);
    wad.Add(content.sounds[i].lump, SoundLump(content.sounds[i].samples, counts[i]));
  }
  // Other lumps follow the last sound in the game's files; a .DAC soundfile's last block and a
  // long .DAC load end inside them, never in the directory.
  wad.PadTo(wad.NextOffset() + kTrailingData);
  if (kind != WadKind::kCommercial) {
    const std::uint32_t size =
        kind == WadKind::kShareware099 ? kShareware099Size : kShareware110Size;
    const std::uint32_t entries = 3 + static_cast<std::uint32_t>(content.pictures.size()) +
                                  static_cast<std::uint32_t>(sound_count);
    wad.PadTo(size - 16 * entries);
  }
  built.bytes = wad.Build();
  return built;
}

Bytes EncodePicture(int width, int height, const std::vector<int>& pixels, int left_offset,
                    int top_offset) {
  Bytes columns;
  std::vector<std::uint32_t> offsets;
  for (int c = 0; c < width; ++c) {
    offsets.push_back(static_cast<std::uint32_t>(8 + 4 * width + columns.size()));
    int r = 0;
    while (r < height) {
      if (pixels[r * width + c] < 0) {
        ++r;
        continue;
      }
      const std::size_t count_at = columns.size() + 1;
      columns.push_back(static_cast<std::uint8_t>(r));
      columns.push_back(0);
      columns.push_back(static_cast<std::uint8_t>(pixels[r * width + c]));
      while (r < height && pixels[r * width + c] >= 0) {
        ++columns[count_at];
        columns.push_back(static_cast<std::uint8_t>(pixels[r * width + c]));
        ++r;
      }
      columns.push_back(columns.back());
    }
    columns.push_back(0xFF);
  }
  Bytes lump(8 + 4 * width, 0);
  PutLe16(lump, 0, static_cast<std::uint16_t>(width));
  PutLe16(lump, 2, static_cast<std::uint16_t>(height));
  PutLe16(lump, 4, static_cast<std::uint16_t>(left_offset));
  PutLe16(lump, 6, static_cast<std::uint16_t>(top_offset));
  for (int c = 0; c < width; ++c) PutLe32(lump, 8 + 4 * c, offsets[c]);
  lump.insert(lump.end(), columns.begin(), columns.end());
  return lump;
}

WadContent SynthesizedContent() {
  WadContent content;
  std::uint32_t noise = 12345;
  for (int i = 0; i < kAllSounds; ++i) {
    const int length = 4000 + (i * 2713) % 9000;
    const double pitch = 220.0 + 37.0 * (i % 13);
    Bytes samples(static_cast<std::size_t>(length));
    for (int t = 0; t < length; ++t) {
      const double decay = 1.0 - static_cast<double>(t) / length;
      double value = std::sin(2 * M_PI * pitch * t / 11025.0);
      if (i % 3 == 0) {  // a noise burst for shots and explosions
        noise = noise * 1103515245u + 12345u;
        value = static_cast<double>((noise >> 16) & 0xFF) / 127.5 - 1.0;
      }
      samples[t] = static_cast<std::uint8_t>(std::clamp(128.0 + 100.0 * decay * value, 1.0, 255.0));
    }
    content.sounds.push_back({std::string(doom::kSoundLumps[i]), samples});
  }
  // A palette of 16 hues in 16 shades, and the colour map's first (identity) map and 33 more.
  content.playpal.resize(768 * 14);
  for (int i = 0; i < 256; ++i) {
    const int hue = i / 16, shade = i % 16;
    const double level = (shade + 1) / 16.0;
    content.playpal[3 * i] = static_cast<std::uint8_t>(255 * level * ((hue & 1) ? 1.0 : 0.4));
    content.playpal[3 * i + 1] = static_cast<std::uint8_t>(255 * level * ((hue & 2) ? 1.0 : 0.4));
    content.playpal[3 * i + 2] = static_cast<std::uint8_t>(255 * level * ((hue & 4) ? 1.0 : 0.4));
  }
  content.colormap.resize(256 * 34);
  for (std::size_t i = 0; i < content.colormap.size(); ++i) {
    content.colormap[i] = static_cast<std::uint8_t>(i % 256);
  }
  std::vector<int> screen(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) screen[y * 320 + x] = ((x / 20) * 16 + y / 13) % 256;
  }
  content.pictures.push_back({"HELP1", EncodePicture(320, 200, screen, 0, 0)});
  std::vector<int> sprite(41 * 56, -1);
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 41; ++x) {
      const int dx = x - 20, dy = y - 28;
      if (dx * dx + dy * dy < 400 && (y / 6) % 3 != 1) sprite[y * 41 + x] = 32 + (x + y) % 64;
    }
  }
  content.pictures.push_back({"PLAYA1", EncodePicture(41, 56, sprite, 20, 52)});
  return content;
}

}  // namespace wadtools
