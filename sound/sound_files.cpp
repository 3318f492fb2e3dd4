// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound_files.h"

#include <algorithm>
#include <cmath>

#include "figures.h"
#include "rate_convert.h"

namespace kelvane {

// Turns a sound file into the unsigned bytes a sound holds, and tells beforehand how it would fit.
// SoundFileSamples probes the file for its rate, decodes a bounded number of frames, resamples
// them and passes the floats to ToUnsigned8, where 1.0 gives 256 and is clipped to 255.
// SamplesAtRate, Describe and Fit need only the probed format, so nothing is decoded for them.
std::vector<std::uint8_t> ToUnsigned8(std::span<const float> samples) {
  std::vector<std::uint8_t> bytes(samples.size());
  std::transform(samples.begin(), samples.end(), bytes.begin(), [](float sample) {
    const long level = std::lround(static_cast<double>(sample) * 128.0) + 128;
    return static_cast<std::uint8_t>(std::clamp(level, 0L, 255L));
  });
  return bytes;
}

// Exact for each byte, so ToUnsigned8 gives the same bytes back; the highest level is 127/128, not
// 1.
std::vector<float> FromUnsigned8(std::span<const std::uint8_t> samples) {
  std::vector<float> levels(samples.size());
  std::transform(samples.begin(), samples.end(), levels.begin(),
                 [](std::uint8_t sample) { return (static_cast<float>(sample) - 128.0f) / 128.0f; });
  return levels;
}

std::int64_t SamplesAtRate(const platform::SoundFileFormat& format, std::uint32_t rate) {
  // Going through double keeps frames times rate from overflowing an integer. format.Rate must not
  // be zero.
  return std::llround(static_cast<double>(format.Frames) * rate / format.Rate);
}

std::optional<std::vector<std::uint8_t>> SoundFileSamples(platform::File& file,
                                                          std::uint32_t rate,
                                                          std::int64_t max_samples) {
  // The frames that make `max_samples` at the sound's rate, and a few more for the converter's
  // filter to end on the file's own samples rather than on silence.
  const auto format = platform::ProbeSoundFile(file);
  if (!format) return std::nullopt;
  const double ratio = static_cast<double>(format->Rate) / rate;
  // For 11,025 samples at 11,025 Hz from a 44,100 Hz file the ratio is 4, giving 44,100 + 1,024
  // frames, however long the file is.
  const auto frames = static_cast<std::int64_t>(std::ceil(static_cast<double>(max_samples) * ratio)) + 1024;
  auto mono = platform::DecodeMono(file, frames);
  if (!mono) return std::nullopt;
  std::vector<float> converted = platform::ConvertRate(mono->Samples, format->Rate, rate);
  // The extra frames come out as samples too, about 256 in that example, and are dropped here. A
  // shorter sound stays short; nothing is padded.
  if (static_cast<std::int64_t>(converted.size()) > max_samples) {
    converted.resize(static_cast<std::size_t>(max_samples));
  }
  return ToUnsigned8(converted);
}

std::string Describe(const platform::SoundFileFormat& format) {
  std::string text = format.Kind + ", ";
  // A format with 0 bits per sample shows no sample size, and no "float" either.
  if (format.BitsPerSample != 0) {
    text += std::to_string(format.BitsPerSample) + "-bit " + (format.FloatSamples ? "float " : "");
  }
  if (format.Channels == 1) {
    text += "mono";
  } else if (format.Channels == 2) {
    text += "stereo";
  } else {
    text += std::to_string(format.Channels) + " channels";
  }
  return text + ", " + Grouped(format.Rate) + " Hz, " +
         Seconds(static_cast<double>(format.Frames) / format.Rate) + " s";
}

std::string Fit(const platform::SoundFileFormat& format, std::uint32_t rate, std::int64_t space,
                bool& cut) {
  const std::int64_t samples = SamplesAtRate(format, rate);
  // A sound that fills the space exactly still fits, with nothing to spare. At 11,025 Hz, 15,435
  // samples for a space of 11,025 are 4,410 too many: cut by 0.40 s.
  cut = samples > space;
  const double difference = static_cast<double>(cut ? samples - space : space - samples) / rate;
  return cut ? "will be cut by " + Seconds(difference) + " s"
             : "fits, " + Seconds(difference) + " s to spare";
}

}  // namespace kelvane
