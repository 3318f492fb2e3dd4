// SPDX-License-Identifier: GPL-2.0-or-later
#include "demo_content.h"

#include <optional>

#include "dmx_sound.h"
#include "sound_lumps.h"

namespace wadtools {

namespace {

constexpr int kMaxPictureSide = 4096;

std::optional<Bytes> ImportSound(const WadReader& wad, std::string_view lump_name) {
  const std::optional<Bytes> lump = wad.Find(std::string(lump_name));
  if (!lump) return std::nullopt;
  std::optional<DecodedSound> sound = DecodeDmxSound(*lump);
  if (!sound) return std::nullopt;
  Bytes samples = Resample(sound->samples, sound->rate, kDemoSampleRate);
  if (samples.empty()) return std::nullopt;
  return samples;
}

bool TakePictures(const ContentSource& source, WadContent& content) {
  std::optional<Bytes> playpal = source.wad.Find("PLAYPAL");
  std::optional<Bytes> colormap = source.wad.Find("COLORMAP");
  std::optional<Bytes> help1 = source.wad.Find("HELP1");
  if (!playpal || playpal->size() < 768 || !colormap || colormap->size() < 256 || !help1 ||
      !IsPictureLump(*help1)) {
    return false;
  }
  content.playpal = std::move(*playpal);
  content.colormap = std::move(*colormap);
  content.pictures.clear();
  for (std::string_view name : DemoPictureNames()) {
    std::optional<Bytes> lump = source.wad.Find(std::string(name));
    if (lump && IsPictureLump(*lump)) content.pictures.push_back({std::string(name), *lump});
  }
  return true;
}

}  // namespace

const std::vector<std::string_view>& DemoPictureNames() {
  static const std::vector<std::string_view> kNames = {"HELP1",  "HELP2",  "TITLEPIC", "CREDIT",
                                                       "M_DOOM", "STBAR",  "PLAYA1",   "POSSA1",
                                                       "TROOA1", "SARGA1", "BOSSA1",   "PISGA0"};
  return kNames;
}

bool IsPictureLump(const Bytes& lump) {
  if (lump.size() < 8) return false;
  const int width = GetLe16(lump, 0), height = GetLe16(lump, 2);
  if (width < 1 || width > kMaxPictureSide || height < 1 || height > kMaxPictureSide) return false;
  if (8 + 4 * static_cast<std::size_t>(width) > lump.size()) return false;
  for (int column = 0; column < width; ++column) {
    std::size_t at = GetLe32(lump, 8 + 4 * static_cast<std::size_t>(column));
    while (true) {
      if (at >= lump.size()) return false;
      if (lump[at] == 0xFF) break;
      if (at + 1 >= lump.size()) return false;
      at += 4 + std::size_t{lump[at + 1]};  // top row, count, pad, pixels, pad
    }
  }
  return true;
}

GatheredContent GatherDemoContent(const std::vector<ContentSource>& sources) {
  GatheredContent gathered{SynthesizedContent(), {}, "synthesized"};
  for (std::size_t i = 0; i < doom::kSoundLumps.size(); ++i) {
    gathered.content.sounds[i].lump = std::string(doom::kSoundLumps[i]);
    std::string origin = "synthesized";
    for (const ContentSource& source : sources) {
      if (std::optional<Bytes> samples = ImportSound(source.wad, doom::kSoundLumps[i])) {
        gathered.content.sounds[i].samples = std::move(*samples);
        origin = source.label;
        break;
      }
    }
    gathered.sound_origins.push_back(origin);
  }
  for (const ContentSource& source : sources) {
    if (TakePictures(source, gathered.content)) {
      gathered.picture_origin = source.label;
      break;
    }
  }
  return gathered;
}

}  // namespace wadtools
