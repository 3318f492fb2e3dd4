// SPDX-License-Identifier: GPL-2.0-or-later
// Sound files through libsndfile and rate conversion through libsoxr, on real files: WAVs built
// here byte by byte, and FLAC, Ogg Vorbis and AIFF files that sox makes of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "dos_error.h"
#include "files.h"
#include "rate_convert.h"
#include "require_peer.h"
#include "sound_file.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Appends the low `size` bytes of `value`, the least significant first, as RIFF wants its numbers:
// Put(bytes, 44100, 4) adds 44 AC 00 00 in hex. `size` must not pass 4, since a shift by 32 or
// more is undefined for a 32-bit value.
void Put(Bytes& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A PCM WAVE file of interleaved 16-bit `frames`.
Bytes Wav16(std::uint32_t rate, std::uint16_t channels, const std::vector<std::int16_t>& samples,
            std::uint32_t claimed_data = 0) {
  // Both channels are already in `samples`, so the length in bytes is two per element, not per
  // frame.
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  Bytes wav{'R', 'I', 'F', 'F'};
  // The RIFF size counts all that follows its own field: 36 more header bytes and the data. It
  // stays true to the real data even where the data chunk claims another length.
  Put(wav, 36 + data, 4);
  for (const char c : std::string("WAVEfmt ")) wav.push_back(static_cast<std::uint8_t>(c));
  Put(wav, 16, 4);
  Put(wav, 1, 2);
  Put(wav, channels, 2);
  Put(wav, rate, 4);
  // Bytes per second, then bytes per frame: 44100 Hz in stereo gives 176400 and 4.
  Put(wav, rate * channels * 2, 4);
  Put(wav, channels * 2u, 2);
  Put(wav, 16, 2);
  for (const char c : std::string("data")) wav.push_back(static_cast<std::uint8_t>(c));
  // A zero `claimed_data` means the true length, so a header that claims no data at all cannot be
  // made this way.
  Put(wav, claimed_data != 0 ? claimed_data : data, 4);
  for (const std::int16_t sample : samples) Put(wav, static_cast<std::uint16_t>(sample), 2);
  return wav;
}

// An ASSERT here leaves only this helper, and the calling test goes on. Opening with "wb" empties
// an older file of the same name, so one path can serve many rounds, and an empty `bytes` still
// leaves a file of length 0.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  }
  std::fclose(file);
}

// A stereo sound: a 441 Hz sine on the left, three times as loud on the right.
std::vector<std::int16_t> TwoChannels(std::size_t frames, double rate) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i < frames; ++i) {
    // The index over the rate is the time in seconds, so the pitch stays 441 Hz at whatever rate
    // the caller names.
    const double s = std::sin(2 * M_PI * 441 * static_cast<double>(i) / rate);
    samples.push_back(static_cast<std::int16_t>(std::lround(2000 * s)));
    samples.push_back(static_cast<std::int16_t>(std::lround(6000 * s)));
  }
  return samples;
}

// The normalised correlation over the shorter of the two lengths: 1 for the same shape, less for
// noise or a shift in time. A constant gain cancels out, so it says nothing of loudness. If one
// side is silent the result is NaN, which fails an EXPECT_GT.
double Correlation(const std::vector<float>& a, const std::vector<float>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  return ab / std::sqrt(aa * bb);
}

// The mono mix of TwoChannels: (2000 + 6000) / 2 of full scale.
std::vector<float> ExpectedMix(std::size_t frames, double rate) {
  std::vector<float> mix;
  for (std::size_t i = 0; i < frames; ++i) {
    // The peak is 4000 / 32768, about 0.122, as decoded samples run from -1 to 1.
    mix.push_back(static_cast<float>(4000.0 / 32768.0 * std::sin(2 * M_PI * 441 * static_cast<double>(i) / rate)));
  }
  return mix;
}

TEST(SoundFile, AWavIsDescribedAndMixedToMono) {
  testing_support::TempDir dir;
  const fs::path path = dir.path() / "a.wav";
  WriteBytes(path, Wav16(44100, 2, TwoChannels(4410, 44100)));
  platform::PosixFiles files;
  const auto file = files.Open(path);
  const auto format = platform::ProbeSoundFile(*file);
  ASSERT_TRUE(format);
  EXPECT_EQ(format->Kind, "WAV");
  EXPECT_EQ(format->BitsPerSample, 16);
  EXPECT_EQ(format->Channels, 2);
  EXPECT_EQ(format->Rate, 44100);
  EXPECT_EQ(format->Frames, 4410);
  // The limit of 1048576 frames is far above the 4410 of the file, so the whole sound is decoded.
  const auto mono = platform::DecodeMono(*file, 1 << 20);
  ASSERT_TRUE(mono);
  const std::vector<float> expected = ExpectedMix(4410, 44100);
  ASSERT_EQ(mono->Samples.size(), expected.size());
  // Each channel was rounded to a whole 16-bit step, so the mean of the two may be off by half a
  // step. The tolerance of one and a half steps leaves room for that and for float arithmetic, but
  // not for a wrong mix.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_NEAR(mono->Samples[i], expected[i], 1.5 / 32768) << i;
  }
  // At most the frames asked for, and the file's position back at its start.
  EXPECT_EQ(platform::DecodeMono(*file, 100)->Samples.size(), 100u);
  EXPECT_EQ(file->Position(), 0);
}

// The lossless FLAC must match almost perfectly, while Ogg Vorbis is lossy and gets a lower bound.
// Vorbis stores no sample width, hence its 0 bits.
TEST(SoundFile, FlacAndOggVorbisFromSoxDecodeToTheSameSound) {
  REQUIRE_PEER(fs::exists("/usr/bin/sox"), "sox");
  struct Case {
    const char* name;
    const char* kind;
    int bits;
    double min_correlation;
  };
  const Case cases[] = {
      {"a.flac", "FLAC", 16, 0.99999},
      {"a.ogg", "Ogg Vorbis", 0, 0.99},
  };
  testing_support::TempDir dir;
  WriteBytes(dir.path() / "a.wav", Wav16(22050, 2, TwoChannels(22050, 22050)));
  platform::PosixFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // sox takes the output format from the ending of the file name, so the names in `cases` decide
    // what is encoded.
    const std::string command = "/usr/bin/sox " + (dir.path() / "a.wav").string() + " " +
                                (dir.path() / c.name).string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto file = files.Open(dir.path() / c.name);
    const auto mono = platform::DecodeMono(*file, 1 << 20);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->Format.Kind, c.kind);
    EXPECT_EQ(mono->Format.BitsPerSample, c.bits);
    EXPECT_EQ(mono->Format.Channels, 2);
    EXPECT_EQ(mono->Format.Rate, 22050);
    EXPECT_EQ(mono->Format.Frames, 22050);
    EXPECT_GT(Correlation(mono->Samples, ExpectedMix(22050, 22050)), c.min_correlation);
  }
}

TEST(SoundFile, OtherFilesAreNoSoundFiles) {
  REQUIRE_PEER(fs::exists("/usr/bin/sox"), "sox");
  testing_support::TempDir dir;
  const Bytes wav = Wav16(11025, 1, std::vector<std::int16_t>(100, 500));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The whole header is 44 bytes. A cut after 30 keeps the RIFF and "fmt " marks but ends within
  // the byte rate, so a check of the first marks alone would not be enough to refuse it.
  std::vector<Case> cases = {
      {"an empty file", {}},
      {"raw sample bytes", Bytes(5000, 0x80)},
      {"a WAV cut inside its header", Bytes(wav.begin(), wav.begin() + 30)},
  };
  {
    // An AIFF is a sound file that libsndfile itself can read, so its refusal shows that the
    // accepted kinds are limited on purpose.
    WriteBytes(dir.path() / "in.wav", wav);
    const std::string command = "/usr/bin/sox " + (dir.path() / "in.wav").string() + " " +
                                (dir.path() / "a.aiff").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::FILE* aiff = std::fopen((dir.path() / "a.aiff").c_str(), "rb");
    Bytes bytes(1 << 16);
    // fread returns how much there was, and the buffer of 65536 bytes shrinks to that, so that no
    // zeros trail the AIFF.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), aiff));
    std::fclose(aiff);
    cases.push_back({"an AIFF", bytes});
  }
  platform::PosixFiles files;
  for (const Case& c : cases) {
    WriteBytes(dir.path() / "f", c.bytes);
    const auto file = files.Open(dir.path() / "f");
    // A refusal is an empty result, not an exception, and it must leave the file at its start, for
    // the next reader to begin there.
    EXPECT_FALSE(platform::ProbeSoundFile(*file)) << c.what;
    EXPECT_FALSE(platform::DecodeMono(*file, 1000)) << c.what;
    EXPECT_EQ(file->Position(), 0) << c.what;
  }
}

TEST(SoundFile, AWavCutShortGivesTheFramesThatAreThere) {
  testing_support::TempDir dir;
  // The header claims 20000 bytes, that is 10000 samples, but only 600 bytes follow. The 300
  // samples present must come out, without padding up to the claim. 16384 / 32768 is exactly 0.5,
  // so the floats can be compared for equality.
  WriteBytes(dir.path() / "a.wav", Wav16(11025, 1, std::vector<std::int16_t>(300, 16384), 20000));
  platform::PosixFiles files;
  const auto file = files.Open(dir.path() / "a.wav");
  const auto mono = platform::DecodeMono(*file, 1 << 20);
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->Samples, std::vector<float>(300, 0.5f));
}

// A file whose reads fail after `good` bytes, as a failing disk's would.
class FailingFile : public platform::File {
 public:
  FailingFile(Bytes bytes, std::size_t good) : bytes_(std::move(bytes)), good_(good) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    // A read that would cross `good_` fails whole, with nothing copied and the position unmoved.
    // With `good` at 20, a first read of 12 bytes succeeds and a next one of 16 throws.
    if (position_ + count > good_) throw platform::RuntimeError(platform::kShortWrite);
    // The inner min keeps the unsigned subtraction from wrapping round when the position lies past
    // the end: the rest is then 0.
    const std::size_t got = std::min(count, bytes_.size() - std::min(bytes_.size(), position_));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), got, static_cast<std::uint8_t*>(buffer));
    position_ += got;
    return got;
  }
  // Writing, syncing and locking do nothing, as the test of this class only decodes.
  void Write(const void*, std::size_t) override {}
  void Seek(std::int64_t position) override { position_ = static_cast<std::size_t>(position); }
  std::int64_t Position() override { return static_cast<std::int64_t>(position_); }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
  void Sync() override {}
  void SetSize(std::int64_t) override {}
  void Lock() override {}
  void Unlock() override {}

 private:
  Bytes bytes_;
  std::size_t good_;
  std::size_t position_ = 0;
};

// The file has 60044 bytes, so the three limits fail the very first read, a read within the header
// and one within the samples. In each case the file's own exception must reach the caller with its
// code, and not turn into an empty result or a shortened sound.
TEST(SoundFile, AReadErrorIsTheFilesRunTimeError) {
  const Bytes wav = Wav16(11025, 1, std::vector<std::int16_t>(30000, 1000));
  for (const std::size_t good : {std::size_t{0}, std::size_t{20}, std::size_t{40000}}) {
    FailingFile file(wav, good);
    try {
      platform::DecodeMono(file, 1 << 20);
      // ADD_FAILURE records the failure without leaving the loop, so the other limits are still
      // tried.
      ADD_FAILURE() << "no error after " << good << " bytes";
    } catch (const platform::RuntimeError& error) {
      EXPECT_EQ(error.Code(), platform::kShortWrite) << good;
    }
  }
}

TEST(RateConvert, KeepsTheSoundsLengthAndPitch) {
  struct Case {
    double from, to;
  };
  const Case cases[] = {{44100, 11025}, {11025, 22050}, {22050, 17990}, {14500, 14000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    // A tone at a tenth of the lower rate, one second long.
    const double tone = std::min(c.from, c.to) / 10;
    std::vector<float> in;
    for (int i = 0; i < static_cast<int>(c.from); ++i) {
      in.push_back(0.5f * static_cast<float>(std::sin(2 * M_PI * tone * i / c.from)));
    }
    const std::vector<float> out = platform::ConvertRate(in, c.from, c.to);
    // The length scales with the rates and is rounded to the nearest: 22050 samples going from
    // 22050 to 17990 give 17990.
    EXPECT_EQ(out.size(), static_cast<std::size_t>(std::llround(in.size() * c.to / c.from)));
    std::vector<float> ideal;
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The ideal is computed directly at the new rate and from the same phase, so a delay left in
      // by the filter would lower the correlation as well as a wrong pitch.
      ideal.push_back(0.5f * static_cast<float>(std::sin(2 * M_PI * tone * static_cast<double>(i) / c.to)));
    }
    // Away from the ends, where the filter starts and stops.
    const std::size_t edge = out.size() / 20;
    const std::vector<float> a(out.begin() + static_cast<std::ptrdiff_t>(edge), out.end() - static_cast<std::ptrdiff_t>(edge));
    const std::vector<float> b(ideal.begin() + static_cast<std::ptrdiff_t>(edge), ideal.end() - static_cast<std::ptrdiff_t>(edge));
    EXPECT_GT(Correlation(a, b), 0.9999);
  }
  // Equal rates must return the samples bit for bit, hence the exact comparison.
  const std::vector<float> same = {0.1f, -0.2f, 0.3f};
  EXPECT_EQ(platform::ConvertRate(same, 11025, 11025), same);
}

}  // namespace
