// SPDX-License-Identifier: GPL-2.0-or-later
// The journal file's bytes: the layout field by field, and a decoder that takes only a whole,
// consistent journal (a prefix, a flipped bit or a made-up field with a good checksum is
// refused).
#include "journal_format.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace wad_journal {
namespace {

using bytes = std::vector<std::uint8_t>;

void put(bytes& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A journal laid out by hand, with its checksum made right over whatever the fields say.
struct raw_range {
  std::uint64_t offset;
  std::uint64_t length;  // as written in the field
  bytes old;
};
bytes raw_journal(std::uint64_t old_length, const std::vector<raw_range>& ranges,
                  std::uint32_t version = 1, std::uint64_t count_field = UINT64_MAX,
                  const bytes& trailer = {}) {
  bytes out = {'W', 'A', 'D', 'J', 'O', 'U', 'R', 'N'};
  put(out, version, 4);
  put(out, old_length, 8);
  put(out, count_field == UINT64_MAX ? ranges.size() : count_field, 4);
  for (const raw_range& r : ranges) {
    put(out, r.offset, 8);
    put(out, r.length, 4);
    out.insert(out.end(), r.old.begin(), r.old.end());
  }
  out.insert(out.end(), trailer.begin(), trailer.end());
  put(out, crc32(0, out.data(), static_cast<uInt>(out.size())), 4);
  return out;
}

const journal_contents kSample{70000, {{12, {1, 2, 3}}, {15, {4}}, {69990, bytes(10, 0xAB)}}};

TEST(JournalFormat, LayoutIsFieldByFieldLittleEndian) {
  const bytes encoded = encode_journal(kSample);
  EXPECT_EQ(encoded,
            raw_journal(70000, {{12, 3, {1, 2, 3}}, {15, 1, {4}}, {69990, 10, bytes(10, 0xAB)}}));
  // magic 8, version 4, old length 8, count 4; per range 12 + bytes; checksum 4.
  EXPECT_EQ(encoded.size(), 24u + (12 + 3) + (12 + 1) + (12 + 10) + 4);
  EXPECT_EQ(decode_journal(encoded), kSample);

  const journal_contents empty{4207819, {}};  // an append: nothing old to keep but the length
  EXPECT_EQ(encode_journal(empty).size(), 28u);
  EXPECT_EQ(decode_journal(encode_journal(empty)), empty);
}

// What a power cut or a stray write can leave: every prefix of a journal, and every single
// flipped bit, is refused.
TEST(JournalFormat, EveryPrefixAndEveryFlippedBitIsRefused) {
  const bytes whole = encode_journal(kSample);
  for (std::size_t n = 0; n < whole.size(); ++n)
    EXPECT_FALSE(decode_journal({whole.data(), n})) << "prefix of " << n << " bytes";
  for (std::size_t bit = 0; bit < whole.size() * 8; ++bit) {
    bytes flipped = whole;
    flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(decode_journal(flipped)) << "bit " << bit;
  }
  bytes zeros(whole.size(), 0);
  EXPECT_FALSE(decode_journal(zeros));
}

// Journals whose checksum is right but whose fields cannot describe a rollback.
TEST(JournalFormat, InconsistentFieldsAreRefusedDespiteAGoodChecksum) {
  struct Case {
    const char* what;
    bytes journal;
  };
  const Case cases[] = {
      {"version 2", raw_journal(100, {{0, 1, {9}}}, 2)},
      {"a range of length 0", raw_journal(100, {{5, 0, {}}})},
      {"a range past the old length", raw_journal(100, {{99, 2, {1, 2}}})},
      {"a range starting at the old length", raw_journal(100, {{100, 1, {1}}})},
      {"an offset that wraps around", raw_journal(100, {{UINT64_MAX, 2, {1, 2}}})},
      {"overlapping ranges", raw_journal(100, {{10, 4, {1, 2, 3, 4}}, {13, 1, {5}}})},
      {"ranges out of order", raw_journal(100, {{20, 1, {1}}, {10, 1, {2}}})},
      {"a length longer than the file", raw_journal(100, {{0, 50, {1, 2}}})},
      {"a count beyond the ranges", raw_journal(100, {{0, 1, {1}}}, 1, 2)},
      {"a count of 2^32-1 in a small file", raw_journal(100, {}, 1, 0xFFFFFFFF)},
      {"bytes after the last range", raw_journal(100, {{0, 1, {1}}}, 1, UINT64_MAX, {0})},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode_journal(c.journal)) << c.what;
  // The same builder makes journals that are taken: adjacent ranges, a range ending at the end.
  EXPECT_TRUE(decode_journal(raw_journal(100, {{10, 2, {1, 2}}, {12, 1, {3}}, {99, 1, {4}}})));
}

}  // namespace
}  // namespace wad_journal
