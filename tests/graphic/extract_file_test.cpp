// SPDX-License-Identifier: GPL-2.0-or-later
// The extracted file's name holds nothing or the whole file: a run killed while it writes, or
// whose sync or naming of the file fails, leaves the name free, so that the same extraction run
// again succeeds; and a name taken while the file is written is never replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "failure.h"
#include "fixtures.h"
#include "output_file.h"

namespace qtest {
namespace {

// A full-screen picture: its PPM is 192,000 bytes and more, written in several writes.
Bytes full_screen_lump() {
  std::vector<std::vector<int>> rows(200, std::vector<int>(320));
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 320; ++c) rows[r][c] = (r * 7 + c * 13) % 256;
  }
  return picture_lump(rows, 160, 0);
}

struct injected {
  run_result result;
  bool injected = false;
};

// The injector counts the calls on files in `dir`, or the renames to `name`.
injected extract_injected(const scratch_dir& dir, const std::string& name,
                          std::vector<std::string> inject) {
  inject.insert(inject.end(),
                {"--path-contains", inject[1] == "rename" ? name : dir.path().string()});
  const injected_result got = run_quillon_injected(dir.path(), {"pic", "-e", name}, inject);
  injected run;
  run.result = got.result;
  run.injected = got.report.find("injected=1") != std::string::npos;
  return run;
}

// The names in the directory but the temporary files of runs that were killed.
std::vector<std::string> visible(const scratch_dir& dir) {
  std::vector<std::string> names;
  for (const std::string& name : dir.Names()) {
    if (!name.starts_with(".quillon-")) names.push_back(name);
  }
  return names;
}

TEST(extract_file, a_run_killed_or_failing_before_the_file_is_whole_on_disk_leaves_the_name_free) {
  struct fault {
    const char* what;
    std::vector<std::string> inject;
    int status;
  };
  const fault faults[] = {
      {"killed at its first byte", {"--calls", "write", "--kill-at-byte", "1"}, 128 + 9},
      {"killed part-way", {"--calls", "write", "--kill-at-byte", "1000"}, 128 + 9},
      {"killed when it is written, before its sync",
       {"--calls", "fsync", "--nth", "1", "--action", "kill"},
       128 + 9},
      {"killed before it is named",
       {"--calls", "rename", "--nth", "1", "--action", "kill"},
       128 + 9},
      {"its sync fails", {"--calls", "fsync", "--nth", "1", "--action", "errno:EIO"}, 11},
      {"its naming fails", {"--calls", "rename", "--nth", "1", "--action", "errno:EIO"}, 11},
      {"the directory's sync fails",
       {"--calls", "fsync", "--nth", "2", "--action", "errno:EIO"},
       11},
  };
  for (const std::string name : {"h.ppm", "h.png"}) {
    for (const fault& f : faults) {
      const std::string label = name + " " + f.what;
      scratch_dir dir("extract_file");
      const Bytes wad = game_wad({{"PIC", full_screen_lump()}}).Build();
      wadtools::WriteFileBytes(dir / "doom.wad", wad);
      const injected run = extract_injected(dir, name, f.inject);
      EXPECT_TRUE(run.injected) << label;
      EXPECT_EQ(run.result.status, f.status) << label << run.result.err;
      if (f.status == 11) {
        EXPECT_EQ(run.result.err, "Error writing " + name + ": Input/output error; file removed\n")
            << label;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"doom.wad"}) << label;
      }
      EXPECT_EQ(visible(dir), std::vector<std::string>{"doom.wad"}) << label;

      const run_result again = run_quillon(dir.path(), {"pic", "-e", name});
      EXPECT_EQ(again.status, 0) << label << again.err;
      scratch_dir clean("extract_clean");
      wadtools::WriteFileBytes(clean / "doom.wad", wad);
      ASSERT_EQ(run_quillon(clean.path(), {"pic", "-e", name}).status, 0);
      EXPECT_EQ(wadtools::ReadFileBytes(dir / name), wadtools::ReadFileBytes(clean / name))
          << label;
      EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << label;
    }
  }
}

TEST(extract_file, a_name_taken_while_the_file_is_written_is_not_replaced) {
  scratch_dir dir("name_taken");
  const std::string path = (dir / "h.ppm").string();
  try {
    quillon::write_new_file(path, [&](std::FILE* out) {
      wadtools::WriteFileBytes(path, Bytes{'m', 'i', 'n', 'e'});
      return std::fputs("P6\n1 1 255\nabc", out) >= 0;
    });
    FAIL() << "the file was named";
  } catch (const quillon::fatal_error& failure) {
    EXPECT_EQ(failure.status(), quillon::status_exists);
    EXPECT_EQ(failure.message(), "File " + path + " exists, will not overwrite\n");
  }
  EXPECT_EQ(wadtools::ReadFileBytes(path), (Bytes{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"h.ppm"});
}

TEST(extract_file, the_new_file_gets_the_permissions_of_any_new_file_of_the_user) {
  scratch_dir dir("file_mode");
  wadtools::WriteFileBytes(dir / "doom.wad", game_wad({{"PIC", two_by_three_lump()}}).Build());
  const mode_t old_mask = ::umask(022);
  const run_result result = run_quillon(dir.path(), {"pic", "-e", "h.ppm"});
  ::umask(old_mask);
  ASSERT_EQ(result.status, 0) << result.err;
  struct stat info {};
  ASSERT_EQ(::stat((dir / "h.ppm").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

}  // namespace
}  // namespace qtest
