// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound_table.h"

#include <array>
#include <cstddef>

#include "dos_error.h"

namespace kelvane {

namespace {

constexpr std::array<const char*, kTotalSoundCount> kSoundNames = {
    "Pistol",
    "Shotgun",
    "Reload",
    "Chainsaw 1",
    "Chainsaw 2",
    "Chainsaw 3",
    "Chainsaw 4",
    "Rocket Launcher",
    "Minotaur Fireball",
    "Fire Blast",
    "Explosion",
    "Door Sound #1",
    "Door Sound #2",
    "Door Sound #3",
    "Door Sound #4",
    "Structure Movement",
    "Switch #1",
    "Switch #2",
    "Hit #1",
    "Hit #2",
    "Hit #3",
    "Blood Splat",
    "Get Item",
    "Pickup Shotgun",
    "Search Sound",
    "Transport",
    "Monster #1",
    "Monster #2",
    "Monster #3",
    "Monster #4",
    "Monster #5",
    "Monster #6",
    "Monster #7",
    "Monster #8",
    "Monster Scratch",
    "Death #1",
    "Death #2",
    "Death #3",
    "Death #4",
    "Death #5",
    "Death #6",
    "Death #7",
    "Chainsaw Kill",
    "Background Noise #1",
    "Background Noise #2",
    "Background Noise #3",
    "Search Sound",
    "Canister Explosion",
    "Punch",
    "*Plasma Rifle",
    "*BFG 9000",
    "*Flying Skulls",
    "*Death #8",
    "*Death #9",
    "*Lost Souls Sound",
    "*Death #10",
    "*Search Sound",
    "*Boss I Dies",
    "*Boss ][ Dies",
    "*Boss I Movement",
    "*Boss ][ Movement",
};

// Reads the WAD byte by byte as the search walks it, through a block buffer so that a byte costs
// no system call; a move of the read position within the block only moves the index.
class ByteReader {
 public:
  explicit ByteReader(const WadReader& read) : read_(read) {}

  std::int64_t Position() const { return block_start_ + index_; }

  void SetPosition(std::int64_t position) {
    if (position >= block_start_ && position < block_start_ + static_cast<std::int64_t>(filled_)) {
      index_ = static_cast<std::size_t>(position - block_start_);
    } else {
      block_start_ = position;
      index_ = 0;
      filled_ = 0;
    }
  }

  // The next byte; the end of the file is error 100.
  std::uint8_t Next() {
    if (index_ == filled_) Refill();
    return buffer_[index_++];
  }

 private:
  static constexpr std::size_t kBlockSize = 4096;

  void Refill() {
    block_start_ += static_cast<std::int64_t>(filled_);
    index_ = 0;
    filled_ = read_(block_start_, buffer_.data(), kBlockSize);
    if (filled_ == 0) throw platform::RuntimeError(platform::kShortRead);
  }

  const WadReader& read_;
  std::array<std::uint8_t, kBlockSize> buffer_{};
  std::int64_t block_start_ = 0;
  std::size_t index_ = 0;
  std::size_t filled_ = 0;
};

// Reads up to and including the next 00 11 2B. A byte that breaks the pattern is examined again
// as a possible first byte, so 00 00 11 2B and 00 11 00 11 2B are found.
void FindSoundHeader(ByteReader& wad) {
  std::uint8_t candidate = wad.Next();
  for (;;) {
    if (candidate != 0x00) {
      candidate = wad.Next();
      continue;
    }
    candidate = wad.Next();
    if (candidate != 0x11) continue;
    candidate = wad.Next();
    if (candidate != 0x2B) continue;
    return;
  }
}

}  // namespace

const char* SoundName(int number) { return kSoundNames.at(static_cast<std::size_t>(number - 1)); }

WadReader ReaderOf(platform::File& file) {
  return [&file](std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
    file.Seek(offset);
    return file.Read(buffer, count);
  };
}

std::vector<SoundPlace> FindSoundPlaces(const WadReader& read, std::int64_t sound_offset, int count,
                                        const SearchProgress& progress) {
  ByteReader wad(read);
  wad.SetPosition(sound_offset);
  std::vector<SoundPlace> places;
  while (static_cast<int>(places.size()) < count) {
    FindSoundHeader(wad);
    if (progress.Found) progress.Found();
    wad.Next();  // the lowest byte of the sample count is not part of the length
    const std::uint8_t high = wad.Next();
    const std::uint8_t low = wad.Next();
    SoundPlace& place = places.emplace_back();
    place.Position = static_cast<std::int32_t>(wad.Position());
    place.Length = high << 8 | low;
    wad.SetPosition(std::int64_t{place.Position} + place.Length);
    if (places.size() == kBaseSoundCount && count > kBaseSoundCount) {
      if (progress.CommercialGap) progress.CommercialGap();
      wad.SetPosition(wad.Position() + kCommercialGap);
    }
  }
  return places;
}

}  // namespace kelvane
