// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmx_sound.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace wadtools {

namespace {

constexpr std::uint16_t kDmxFormat = 3;
constexpr std::size_t kDmxHeader = 8;
constexpr std::uint32_t kDmxPad = 16;

bool TagAt(const Bytes& bytes, std::size_t at, std::string_view tag) {
  if (at + tag.size() > bytes.size()) return false;
  return std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// The lump's bytes from offset 12 on are the chunks of a RIFF WAVE file.
std::optional<DecodedSound> DecodeWaveChunks(const Bytes& lump) {
  std::optional<std::uint32_t> rate;
  for (std::size_t at = 12; at + 8 <= lump.size();) {
    const std::uint32_t size = GetLe32(lump, at + 4);
    const std::size_t body = at + 8;
    if (size > lump.size() - body) return std::nullopt;
    if (TagAt(lump, at, "fmt ")) {
      if (size < 16) return std::nullopt;
      const bool pcm8_mono =
          GetLe16(lump, body) == 1 && GetLe16(lump, body + 2) == 1 && GetLe16(lump, body + 14) == 8;
      if (!pcm8_mono || GetLe32(lump, body + 4) == 0) return std::nullopt;
      rate = GetLe32(lump, body + 4);
    } else if (TagAt(lump, at, "data")) {
      if (!rate) return std::nullopt;
      return DecodedSound{*rate, Bytes(lump.begin() + static_cast<std::ptrdiff_t>(body),
                                       lump.begin() + static_cast<std::ptrdiff_t>(body + size))};
    }
    at = body + size + (size & 1);  // chunks are padded to an even length
  }
  return std::nullopt;
}

}  // namespace

std::optional<DecodedSound> DecodeDmxSound(const Bytes& lump) {
  if (lump.size() < kDmxHeader || GetLe16(lump, 0) != kDmxFormat) return std::nullopt;
  if (TagAt(lump, kDmxHeader, "WAVE")) return DecodeWaveChunks(lump);
  const std::uint32_t rate = GetLe16(lump, 2);
  const std::uint32_t count = GetLe32(lump, 4);
  if (rate == 0 || count > lump.size() - kDmxHeader || count <= 2 * kDmxPad) return std::nullopt;
  const auto first = lump.begin() + kDmxHeader + kDmxPad;
  return DecodedSound{rate, Bytes(first, first + (count - 2 * kDmxPad))};
}

Bytes Resample(const Bytes& samples, std::uint32_t from_rate, std::uint32_t to_rate) {
  if (from_rate == 0 || to_rate == 0) throw std::invalid_argument("a sample rate of 0");
  // Time in units of 1 / (from_rate x to_rate) s: input sample i spans [i x to, (i+1) x to),
  // output sample k spans [k x from, (k+1) x from); all arithmetic stays exact.
  const std::uint64_t from = from_rate, to = to_rate;
  const std::uint64_t out_count = samples.size() * to / from;
  Bytes out;
  out.reserve(static_cast<std::size_t>(out_count));
  for (std::uint64_t k = 0; k < out_count; ++k) {
    const std::uint64_t begin = k * from, end = begin + from;
    std::uint64_t sum = 0;
    for (std::uint64_t i = begin / to; i * to < end; ++i) {
      const std::uint64_t overlap = std::min(end, (i + 1) * to) - std::max(begin, i * to);
      sum += overlap * samples[static_cast<std::size_t>(i)];
    }
    out.push_back(static_cast<std::uint8_t>((2 * sum + from) / (2 * from)));
  }
  return out;
}

}  // namespace wadtools
