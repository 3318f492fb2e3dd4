// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace platform {

namespace {

// libsndfile reads through these callbacks. A failing read of the File (a run-time error) must
// not unwind through the library's C frames: it is kept, the callback reports nothing read, and
// the error is thrown again once the library has let go of the file.
struct Source {
  File& file;
  std::exception_ptr error;
};

template <typename Result, typename Step>
Result Guarded(void* user, Result failed, Step step) {
  auto& source = *static_cast<Source*>(user);
  if (source.error) return failed;
  try {
    return step(source.file);
  } catch (...) {
    source.error = std::current_exception();
    return failed;
  }
}

sf_count_t Length(void* user) {
  return Guarded<sf_count_t>(user, -1, [](File& file) { return file.Size(); });
}

sf_count_t SeekTo(sf_count_t offset, int whence, void* user) {
  return Guarded<sf_count_t>(user, -1, [&](File& file) -> sf_count_t {
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = file.Position();
    if (whence == SEEK_END) base = file.Size();
    const sf_count_t target = base + offset;
    if (target < 0) return -1;
    file.Seek(target);
    return target;
  });
}

sf_count_t ReadInto(void* buffer, sf_count_t count, void* user) {
  return Guarded<sf_count_t>(user, 0, [&](File& file) {
    return static_cast<sf_count_t>(file.Read(buffer, static_cast<std::size_t>(count)));
  });
}

sf_count_t NoWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) {
  return Guarded<sf_count_t>(user, -1, [](File& file) { return file.Position(); });
}

SF_VIRTUAL_IO kVirtualIo = {Length, SeekTo, ReadInto, NoWrite, Tell};

struct CloseSndfile {
  void operator()(SNDFILE* sound) const { sf_close(sound); }
};
using Sndfile = std::unique_ptr<SNDFILE, CloseSndfile>;

// The kind and sample size of a stream that the editor takes as a sound file, or an empty kind.
SoundFileFormat FormatOf(const SF_INFO& info) {
  SoundFileFormat format;
  const int type = info.format & SF_FORMAT_TYPEMASK;
  const int encoding = info.format & SF_FORMAT_SUBMASK;
  if (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64) {
    format.Kind = "WAV";
  } else if (type == SF_FORMAT_FLAC) {
    format.Kind = "FLAC";
  } else if (type == SF_FORMAT_OGG && encoding == SF_FORMAT_VORBIS) {
    format.Kind = "Ogg Vorbis";
  } else {
    return format;
  }
  switch (encoding) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      format.BitsPerSample = 8;
      break;
    case SF_FORMAT_PCM_16:
      format.BitsPerSample = 16;
      break;
    case SF_FORMAT_PCM_24:
      format.BitsPerSample = 24;
      break;
    case SF_FORMAT_PCM_32:
      format.BitsPerSample = 32;
      break;
    case SF_FORMAT_FLOAT:
      format.BitsPerSample = 32;
      format.FloatSamples = true;
      break;
    case SF_FORMAT_DOUBLE:
      format.BitsPerSample = 64;
      format.FloatSamples = true;
      break;
    default:
      break;  // compressed encodings have no sample size of their own
  }
  format.Channels = info.channels;
  format.Rate = info.samplerate;
  format.Frames = info.frames;
  return format;
}

// Opens the stream in `file` from its start; nothing when it is not a sound file.
std::optional<SoundFileFormat> Open(Source& source, Sndfile& sound) {
  source.file.Seek(0);
  SF_INFO info{};
  sound.reset(sf_open_virtual(&kVirtualIo, SFM_READ, &info, &source));
  if (source.error) std::rethrow_exception(source.error);
  if (!sound || info.channels <= 0 || info.samplerate <= 0) return std::nullopt;
  SoundFileFormat format = FormatOf(info);
  if (format.Kind.empty()) return std::nullopt;
  if (format.Frames < 0) format.Frames = 0;
  return format;
}

}  // namespace

std::optional<SoundFileFormat> ProbeSoundFile(File& file) {
  Source source{file, nullptr};
  Sndfile sound;
  std::optional<SoundFileFormat> format = Open(source, sound);
  sound.reset();
  if (source.error) std::rethrow_exception(source.error);
  file.Seek(0);
  return format;
}

std::optional<MonoSound> DecodeMono(File& file, std::int64_t max_frames) {
  Source source{file, nullptr};
  Sndfile sound;
  const std::optional<SoundFileFormat> format = Open(source, sound);
  if (!format) {
    sound.reset();
    if (source.error) std::rethrow_exception(source.error);
    file.Seek(0);
    return std::nullopt;
  }
  MonoSound mono{*format, {}};
  const auto channels = static_cast<std::size_t>(format->Channels);
  constexpr sf_count_t kBlockFrames = 4096;
  std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * channels);
  while (static_cast<std::int64_t>(mono.Samples.size()) < max_frames) {
    const sf_count_t want =
        std::min<sf_count_t>(kBlockFrames, max_frames - static_cast<std::int64_t>(mono.Samples.size()));
    const sf_count_t got = sf_readf_float(sound.get(), block.data(), want);
    if (got <= 0) break;
    for (sf_count_t frame = 0; frame < got; ++frame) {
      float sum = 0;
      for (std::size_t c = 0; c < channels; ++c) sum += block[static_cast<std::size_t>(frame) * channels + c];
      mono.Samples.push_back(sum / static_cast<float>(channels));
    }
  }
  sound.reset();
  if (source.error) std::rethrow_exception(source.error);
  file.Seek(0);
  return mono;
}

}  // namespace platform
