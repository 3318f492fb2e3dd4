// SPDX-License-Identifier: GPL-2.0-or-later
// Playing samples at their own rate on the card. A sample of the direct output costs 8 port
// accesses and Speed more (6 reads, the command, Speed reads, the sample), and the bus is
// calibrated so that at Speed 50 the game's 11,025 Hz sounds play at their rate; a sound at
// another rate wants its samples to take the ticks that make its rate at Speed 50, scaled by
// Speed as the game's sounds are. Where those ticks are a whole number the samples go out as
// they are with that delay; otherwise they are first converted (libsoxr) to the rate of the
// next shorter whole number of ticks, so that the sound keeps its pitch and length.
#include <cmath>

#include "card_calibration.h"
#include "kelvane.h"
#include "rate_convert.h"
#include "sound_files.h"

namespace kelvane {

namespace {

constexpr std::uint64_t kAccessesPerSample = 8;  // without the delay
constexpr std::uint64_t kStartSpeed = 50;
constexpr std::uint32_t kGameRate = 11025;
// A sound file plays at most this many samples (about six minutes at 44,100 Hz).
constexpr std::int64_t kMostPlayedSamples = std::int64_t{1} << 24;

}  // namespace

void Kelvane::PlayAtRate(const std::vector<std::uint8_t>& samples, std::uint32_t rate) {
  const std::uint64_t speed = static_cast<std::uint64_t>(std::max<std::int16_t>(Speed, 0));
  // Ticks per sample = kBusTicksPerSecond * (8 + Speed) / (rate * (8 + 50)), kept as a fraction.
  const std::uint64_t numerator = kBusTicksPerSecond * (kAccessesPerSample + speed);
  const std::uint64_t denominator = std::uint64_t{rate} * (kAccessesPerSample + kStartSpeed);
  if (numerator % denominator == 0 && numerator / denominator >= kAccessesPerSample) {
    const auto delay = static_cast<std::int16_t>(numerator / denominator - kAccessesPerSample);
    for (const std::uint8_t sample : samples) Card.OutputSample(sample, delay);
    return;
  }
  const double exact = static_cast<double>(numerator) / static_cast<double>(denominator);
  const auto ticks = std::max<std::uint64_t>(kAccessesPerSample, static_cast<std::uint64_t>(exact));
  const std::vector<std::uint8_t> converted =
      ToUnsigned8(platform::ConvertRate(FromUnsigned8(samples), static_cast<double>(ticks), exact));
  const auto delay = static_cast<std::int16_t>(ticks - kAccessesPerSample);
  for (const std::uint8_t sample : converted) Card.OutputSample(sample, delay);
}

std::uint32_t Kelvane::CurrentRate() const {
  if (!NamedWadMode()) return kGameRate;
  return LumpSounds.at(static_cast<std::size_t>(Sounds.CurrentSound - 1)).Header.Rate;
}

bool Kelvane::PlayAtSoundRate(const std::string& path) {
  const auto file = os_.Files.TryOpen(path);
  if (!file) return NamedWadMode();  // not played, silently
  const std::uint32_t rate = CurrentRate();
  std::optional<std::vector<std::uint8_t>> samples =
      SoundFileSamples(*file, rate, kMostPlayedSamples);
  if (!samples) {
    if (!NamedWadMode()) return false;
    samples.emplace(static_cast<std::size_t>(std::min(file->Size(), kMostPlayedSamples)));
    file->Seek(0);
    samples->resize(file->Read(samples->data(), samples->size()));
  }
  Card.SpeakerOn();
  if (Card.CardPresent()) Card.ResetDSP();
  PlayAtRate(*samples, rate);
  Card.SpeakerOff();
  return true;
}

}  // namespace kelvane
