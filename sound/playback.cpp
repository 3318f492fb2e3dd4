// SPDX-License-Identifier: GPL-2.0-or-later
// Kelvane's playing: a sound of the WAD (PlaySound) and the browser's file (PlayFile), sent to the
// card sample by sample at the editor's Speed.
#include <memory>
#include <new>

#include "dos_error.h"
#include "kelvane.h"

namespace kelvane {

namespace {

constexpr std::size_t kFileBlock = 1024;

// A playback buffer from the heap; a heap too small for it is the run-time error 203.
std::unique_ptr<std::uint8_t[]> TakeBuffer(std::size_t size) {
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
  if (!buffer) throw platform::RuntimeError(platform::kOutOfMemory);
  return buffer;
}

}  // namespace

void Kelvane::PlaySound(std::int32_t position, std::int32_t length) {
  const std::unique_ptr<platform::File> wad = os_.Files.Open(WadPath());
  const std::size_t size = static_cast<std::uint16_t>(length);
  const std::unique_ptr<std::uint8_t[]> buffer = TakeBuffer(size);
  // The samples begin after Position, the header's highest sample-count byte: that byte is 0,
  // which the DAC would play as a step to full negative scale before the sound. This is the
  // range that a replacement writes.
  wad->Seek(std::int64_t{position} + 1);
  Card.SpeakerOn();
  const std::size_t samples = wad->Read(buffer.get(), size);
  for (std::size_t i = 0; i < samples; ++i) Card.OutputSample(buffer[i], Speed);
  // The key stays pending: it is the sound list's next command.
  os_.Keys.WaitForKey();
}

void Kelvane::PlayFile(const std::string& path) {
  if (PlayAtSoundRate(path)) return;
  const std::unique_ptr<platform::File> file = os_.Files.TryOpen(path);
  if (!file) return;  // a file that cannot be opened is not played, silently
  const std::unique_ptr<std::uint8_t[]> buffer = TakeBuffer(kFileBlock);
  Card.SpeakerOn();
  if (Card.CardPresent()) Card.ResetDSP();
  std::size_t got = 0;
  do {
    got = file->Read(buffer.get(), kFileBlock);
    for (std::size_t i = 0; i < got; ++i) Card.OutputSample(buffer[i], Speed);
  } while (got == kFileBlock);
  Card.SpeakerOff();
}

}  // namespace kelvane
