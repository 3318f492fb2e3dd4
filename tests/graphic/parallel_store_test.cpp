// SPDX-License-Identifier: GPL-2.0-or-later
// Sixteen stores into one WAD at once, as a script with xargs -P makes them: each run holds the
// WAD's lock from its directory lookup until its entry is on disk, so the runs never write over
// each other, and every picture ends as the same stores made one after another leave it.
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>

#include "fixtures.h"
#include "wad_edit.h"

namespace qtest {
namespace {

constexpr int picture_count = 16;
constexpr int rounds = 4;

std::string name_of(int picture) { return "P" + std::to_string(100 + picture); }

// Round r gives picture p a width of 1 to 4 columns, so that a picture sometimes grows beyond
// its lump and is appended, and sometimes fits into the space it had.
std::vector<std::vector<int>> rows_of(int picture, int round) {
  const int width = 1 + (picture + round) % 4;
  std::vector<std::vector<int>> rows(3, std::vector<int>(static_cast<std::size_t>(width)));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < width; ++c) rows[r][c] = (picture * 16 + round * 5 + r * 3 + c) % 256;
  }
  return rows;
}

Bytes start_wad() {
  std::vector<std::pair<std::string, Bytes>> pictures;
  for (int p = 0; p < picture_count; ++p) pictures.emplace_back(name_of(p), two_by_three_lump());
  return game_wad(pictures).Build();
}

void prepare(const scratch_dir& dir) {
  wadtools::WriteFileBytes(dir / "doom.wad", start_wad());
  for (int round = 0; round < rounds; ++round) {
    for (int p = 0; p < picture_count; ++p) {
      wadtools::WriteFileBytes(dir / (name_of(p) + "_" + std::to_string(round) + ".ppm"),
                               ppm_of(rows_of(p, round), "# 1 2\n"));
    }
  }
}

std::vector<std::string> store_args(int picture, int round) {
  return {name_of(picture), "-s", name_of(picture) + "_" + std::to_string(round) + ".ppm"};
}

// Every picture's entry size and bytes, the file's length, and the header: all that must agree,
// whatever order the appends took.
struct wad_view {
  std::size_t length;
  Bytes header;
  std::vector<std::pair<std::uint32_t, Bytes>> lumps;
  friend bool operator==(const wad_view&, const wad_view&) = default;
};

wad_view view_of(const Bytes& wad) {
  wad_view view{wad.size(), Bytes(wad.begin(), wad.begin() + 12), {}};
  for (int p = 0; p < picture_count; ++p) {
    const std::size_t at = entry_at(wad, name_of(p));
    const std::uint32_t offset = wadtools::GetLe32(wad, at);
    const std::uint32_t size = wadtools::GetLe32(wad, at + 4);
    view.lumps.emplace_back(size, offset + size <= wad.size()
                                      ? Bytes(wad.begin() + offset, wad.begin() + offset + size)
                                      : Bytes{});
  }
  return view;
}

TEST(parallel_store, sixteen_stores_at_once_equal_the_same_stores_one_after_another) {
  scratch_dir serial("serial");
  prepare(serial);
  scratch_dir parallel("parallel");
  prepare(parallel);

  for (int round = 0; round < rounds; ++round) {
    for (int p = 0; p < picture_count; ++p) {
      const run_result result = run_quillon(serial.path(), store_args(p, round));
      ASSERT_EQ(result.status, 0) << result.err;
    }

    // The runs are started, and then let go together.
    std::vector<run_result> results(picture_count);
    std::vector<std::thread> runs;
    start_gate gate;
    std::latch forking(picture_count);
    for (int p = 0; p < picture_count; ++p) {
      runs.emplace_back([&, p] {
        forking.count_down();
        results[p] = run_quillon(parallel.path(), store_args(p, round), {.gate = &gate});
      });
    }
    forking.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.open();
    for (std::thread& run : runs) run.join();
    for (int p = 0; p < picture_count; ++p) {
      EXPECT_EQ(results[p].status, 0) << name_of(p) << " round " << round << results[p].err;
    }

    const Bytes expected = wadtools::ReadFileBytes(serial / "doom.wad");
    const Bytes got = wadtools::ReadFileBytes(parallel / "doom.wad");
    ASSERT_EQ(view_of(got), view_of(expected)) << "round " << round;
    for (int p = 0; p < picture_count; ++p) {
      const std::size_t at = entry_at(got, name_of(p));
      const Bytes lump(got.begin() + wadtools::GetLe32(got, at),
                       got.begin() + wadtools::GetLe32(got, at) +
                           static_cast<long>(picture_lump(rows_of(p, round), 1, 2).size()));
      EXPECT_EQ(lump, picture_lump(rows_of(p, round), 1, 2)) << name_of(p) << " round " << round;
    }
  }
}

}  // namespace
}  // namespace qtest
