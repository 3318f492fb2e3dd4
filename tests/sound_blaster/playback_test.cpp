// SPDX-License-Identifier: GPL-2.0-or-later
// Playing a WAD sound and a file through the driver on a recording bus: what reaches the DAC,
// the block reads, the speaker state afterwards and the key that ends the wait.
#include <gtest/gtest.h>

#include <algorithm>

#include "card_script.h"
#include "dos_error.h"
#include "fakes.h"
#include "kelvane.h"
#include "memory_disk.h"
#include "text_screen.h"
#include "wad_builder.h"

namespace {

using testing_support::PortAccess;
using wadtools::Bytes;

// The game's files, with every read request and its result noted.
class CountingFiles : public platform::Files {
 public:
  explicit CountingFiles(platform::Files& real) : real_(real) {}
  struct ReadCall {
    std::size_t asked, got;
    bool operator==(const ReadCall&) const = default;
  };
  // `reads` are those of the file opened last: the play's own. Whether a file is a sound file
  // (WAV, FLAC, Ogg Vorbis) is looked at on a file opened before it.
  std::unique_ptr<platform::File> Open(const std::string& path) override {
    reads.clear();
    return std::make_unique<CountingFile>(real_.Open(path), reads);
  }
  std::unique_ptr<platform::NewFile> Create(const std::string& path) override {
    return real_.Create(path);
  }
  void Remove(const std::string& path) override { real_.Remove(path); }
  std::vector<ReadCall> reads;

 private:
  class CountingFile : public platform::File {
   public:
    CountingFile(std::unique_ptr<platform::File> file, std::vector<ReadCall>& reads)
        : file_(std::move(file)), reads_(reads) {}
    std::size_t Read(void* buffer, std::size_t count) override {
      const std::size_t got = file_->Read(buffer, count);
      reads_.push_back({count, got});
      return got;
    }
    void Write(const void* buffer, std::size_t count) override { file_->Write(buffer, count); }
    void Seek(std::int64_t position) override { file_->Seek(position); }
    std::int64_t Position() override { return file_->Position(); }
    std::int64_t Size() override { return file_->Size(); }
    void Sync() override { file_->Sync(); }
    void SetSize(std::int64_t size) override { file_->SetSize(size); }
    void Lock() override { file_->Lock(); }
    void Unlock() override { file_->Unlock(); }

   private:
    std::unique_ptr<platform::File> file_;
    std::vector<ReadCall>& reads_;
  };
  platform::Files& real_;
};

// A keyboard whose key is always there, and that counts the waits for it.
class CountingKeyboard : public platform::Keyboard {
 public:
  std::uint8_t ReadKey() override { return 'x'; }
  void WaitForKey() override { ++waits; }
  int waits = 0;
};

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return bytes;
}

struct Program {
  explicit Program(platform::Keyboard& keyboard, bool card = true) : keys(keyboard) {
    k.ProgDir = game.dir();
    k.WadName = "doom1.wad";
    if (card) {
      dsp.Attach(ports);
      k.Card.DetectBlaster();
      ports.log.clear();
    }
  }
  sb_test::DspTraffic Traffic() const { return sb_test::Decode(ports.log, 0x22C); }

  testing_support::GameDisk game;
  platform::Directories& dirs = game;
  CountingFiles files{game};
  platform::TextScreen screen;
  platform::Keyboard& keys;
  testing_support::RecordingClock clock;
  testing_support::RecordingPortBus ports;
  sb_test::ScriptedDsp dsp;
  kelvane::Kelvane k{{files, dirs, screen, keys, clock, ports}, {}};
};

TEST(PlaySound, SendsTheSoundsBytesAndLeavesTheKeyPending) {
  // The samples are the bytes after Position, the header's last byte.
  struct {
    const char* name;
    std::int32_t position, length;
    std::size_t first, count;
  } cases[] = {
      {"inside the WAD", 100, 300, 101, 300},
      {"only the low 16 bits of the length", 10, 0x10000 + 5, 11, 5},
      {"cut at the end of the file", 1000, 500, 1001, 23},
      {"up to the last byte of the file", 1000, 23, 1001, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScriptedKeyboard keys;
    keys.Extended(testing_support::kDown);
    Program p(keys);
    const Bytes wad = Pattern(1024);
    p.game.WriteFile(p.game.dir() + "doom1.wad", wad);
    p.k.PlaySound(c.position, c.length);
    const sb_test::DspTraffic traffic = p.Traffic();
    EXPECT_EQ(traffic.samples, Bytes(wad.begin() + c.first, wad.begin() + c.first + c.count));
    EXPECT_EQ(traffic.commands, (Bytes{0xD1}));  // on before the first sample, and left on
    EXPECT_EQ(p.ports.log.front().port, 0x22C);
    EXPECT_EQ(keys.Left(), 2u);
    EXPECT_EQ(keys.ReadKey(), 0);
    EXPECT_EQ(p.game.FileBytes(p.game.dir() + "doom1.wad"), wad);
  }
}

TEST(PlaySound, WaitsForAKeyOnTheKeyboardWithoutTimedWaits) {
  // Also after a sound of length 0. The keyboard blocks until the key comes: a wait that polled
  // it between timed waits would wake the program as long as the user thinks.
  for (const std::int32_t length : {0, 20}) {
    SCOPED_TRACE(length);
    CountingKeyboard keys;
    Program p(keys);
    p.game.WriteFile(p.game.dir() + "doom1.wad", Pattern(64));
    p.k.PlaySound(16, length);
    EXPECT_EQ(p.Traffic().samples.size(), static_cast<std::size_t>(length));
    EXPECT_EQ(p.Traffic().commands, (Bytes{0xD1}));
    EXPECT_EQ(keys.waits, 1);
    EXPECT_TRUE(p.clock.delays.empty());
  }
}

TEST(PlaySound, AMissingWadIsARuntimeError) {
  testing_support::ScriptedKeyboard keys;
  keys.Type("x");
  Program p(keys);
  try {
    p.k.PlaySound(0, 10);
    FAIL() << "no error";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.Code(), platform::kFileNotFound);
  }
  EXPECT_TRUE(p.ports.log.empty());
}

TEST(PlaySound, WithoutACardTheSamplesStillTakeTheirReads) {
  testing_support::ScriptedKeyboard keys;
  keys.Type("x");
  Program p(keys, /*card=*/false);
  const Bytes wad = Pattern(201);
  p.game.WriteFile(p.game.dir() + "doom1.wad", wad);
  p.k.PlaySound(0, 200);
  EXPECT_EQ(p.ports.log.size(), 200u * 58);
  EXPECT_EQ(p.Traffic().samples, Bytes(wad.begin() + 1, wad.end()));
  EXPECT_TRUE(p.Traffic().commands.empty());
}

TEST(PlayFile, PlaysEveryByteInBlocksOf1024AndSwitchesTheSpeakerOff) {
  struct {
    std::size_t size;
    std::vector<CountingFiles::ReadCall> reads;
  } cases[] = {
      {2049, {{1024, 1024}, {1024, 1024}, {1024, 1}}},
      {2048, {{1024, 1024}, {1024, 1024}, {1024, 0}}},
      {0, {{1024, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    CountingKeyboard keys;
    Program p(keys);
    const Bytes file = Pattern(c.size);
    p.game.WriteFile(p.game.dir() + "sound.raw", file);
    p.k.PlayFile(p.game.dir() + "sound.raw");
    EXPECT_EQ(p.files.reads, c.reads);
    const sb_test::DspTraffic traffic = p.Traffic();
    EXPECT_EQ(traffic.samples, file);
    EXPECT_EQ(traffic.commands, (Bytes{0xD1, 0xD3}));
    EXPECT_EQ(p.dsp.resets, 1 + 1);  // the probe's, then the one before playing
    // The reset comes between speaker on and the first sample.
    const auto reset =
        std::find(p.ports.log.begin(), p.ports.log.end(), PortAccess{true, 0x226, 1});
    const auto speaker_on =
        std::find(p.ports.log.begin(), p.ports.log.end(), PortAccess{true, 0x22C, 0xD1});
    const auto first_dac =
        std::find(p.ports.log.begin(), p.ports.log.end(), PortAccess{true, 0x22C, 0x10});
    EXPECT_LT(speaker_on, reset);
    EXPECT_LT(reset, first_dac);
    EXPECT_EQ(p.ports.log.back(), (PortAccess{true, 0x22C, 0xD3}));
  }
}

TEST(PlayFile, AFileThatCannotBeOpenedIsSkippedSilently) {
  CountingKeyboard keys;
  Program p(keys);
  const std::string read_only = p.game.dir() + "locked.raw";
  p.game.WriteFile(read_only, Pattern(100));
  p.game.SetReadOnly(read_only, true);
  const auto generation = p.screen.Generation();
  for (const std::string& path : {read_only, p.game.dir() + "missing.raw", p.game.dir()}) {
    SCOPED_TRACE(path);
    p.k.PlayFile(path);
    EXPECT_TRUE(p.ports.log.empty());
    EXPECT_TRUE(p.files.reads.empty());
  }
  EXPECT_EQ(p.screen.Generation(), generation);
}

TEST(PlayFile, WithoutACardNoSpeakerCommandsOrReset) {
  CountingKeyboard keys;
  Program p(keys, /*card=*/false);
  const Bytes file = Pattern(300);
  p.game.WriteFile(p.game.dir() + "sound.raw", file);
  p.k.PlayFile(p.game.dir() + "sound.raw");
  EXPECT_EQ(p.ports.log.size(), 300u * 58);
  EXPECT_TRUE(std::all_of(p.ports.log.begin(), p.ports.log.end(),
                          [](const PortAccess& a) { return a.port == 0x22C; }));
  EXPECT_EQ(p.Traffic().samples, file);
}

}  // namespace
