// SPDX-License-Identifier: GPL-2.0-or-later
// Sound files as the sound editor takes them: WAV, FLAC and Ogg Vorbis, recognised by their
// contents (never by their names) and decoded by libsndfile through a File, so that the file is
// read as every other file is and a test can hand it a file in memory. Both calls leave the
// file's position at its start. Any other file, an AIFF
// or a raw run of bytes among them, is not a sound file: the editor takes its bytes as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files.h"

namespace platform {

struct SoundFileFormat {
  std::string Kind;      // "WAV", "FLAC" or "Ogg Vorbis"
  int BitsPerSample = 0; // 8, 16, 24, 32 (a float WAV: 32); 0 for Ogg Vorbis, which has none
  bool FloatSamples = false;
  int Channels = 0;
  int Rate = 0;              // frames per second
  std::int64_t Frames = 0;   // frames in the file
};

// The format of the sound file that `file` holds, read from its start, or nothing when it holds
// no WAV, FLAC or Ogg Vorbis stream that libsndfile can decode.
std::optional<SoundFileFormat> ProbeSoundFile(File& file);

struct MonoSound {
  SoundFileFormat Format;
  std::vector<float> Samples;  // every frame, its channels averaged, in -1 to 1
};

// The sound of `file` from its start, at most `max_frames` frames of it, mixed to one channel, or
// nothing as ProbeSoundFile says. A file cut short gives the frames that decode.
std::optional<MonoSound> DecodeMono(File& file, std::int64_t max_frames);

}  // namespace platform
