// SPDX-License-Identifier: GPL-2.0-or-later
// A WAD replaced by rename while a run waits for its lock (a script, another editor or a
// package update writing a new WAD and renaming it over the old one): the run works on the file
// that has the name once it holds the lock, never on the old file, whose changes would be lost
// with it.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fixtures.h"
#include "flock_waiters.h"
#include "wad_edit.h"

namespace qtest {
namespace {

const std::vector<std::vector<int>> smaller_rows{{9, 8}, {-1, 7}};

// The old WAD is held locked while a run starts; once the run waits for it, `replace` gives the
// name to another file, and the lock is let go.
template <typename Replace>
run_result run_while_replaced(const scratch_dir& dir, const std::vector<std::string>& args,
                              Replace&& replace) {
  const int held = ::open((dir / "doom.wad").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(held, 0);
  EXPECT_EQ(::flock(held, LOCK_EX), 0);
  struct stat info {};
  ::fstat(held, &info);
  run_result result;
  std::thread run([&] { result = run_quillon(dir.path(), args); });
  EXPECT_TRUE(testing_support::SomeoneWaitsForFlock(info.st_ino, std::chrono::seconds(20)))
      << "the run never waited for the lock";
  replace();
  ::close(held);
  run.join();
  return result;
}

TEST(replaced_wad, a_run_works_on_the_file_that_has_the_name_once_it_holds_the_lock) {
  const Bytes old_wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
  // The new WAD has the picture elsewhere, behind one more lump.
  const Bytes other = picture_lump({{1, 2, 3}}, 0, 0);
  const Bytes new_wad = game_wad({{"OTHER", other}, {"PIC", two_by_three_lump()}}).Build();
  const Bytes lump = picture_lump(smaller_rows, 1, 1);
  Bytes stored = new_wad;
  std::copy(lump.begin(), lump.end(),
            stored.begin() + wadtools::GetLe32(new_wad, entry_at(new_wad, "PIC")));

  struct run_case {
    std::vector<std::string> args;
    std::string out;
  };
  const run_case cases[] = {
      {{"pic", "-s", "in.ppm", "-v"}, "size: 2 x 2; insert point: 1,1; allocation: 30\n"},
      {{"other", "-v"},
       "size: 3 x 1; insert point: 0,0; allocation: " + std::to_string(other.size()) + "\n"},
  };
  for (const run_case& c : cases) {
    scratch_dir dir("replaced_wad");
    wadtools::WriteFileBytes(dir / "doom.wad", old_wad);
    wadtools::WriteFileBytes(dir / "new.wad", new_wad);
    wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(smaller_rows, "# 1 1\n"));
    ASSERT_EQ(::link((dir / "doom.wad").c_str(), (dir / "old.wad").c_str()), 0);
    const run_result result = run_while_replaced(dir, c.args, [&] {
      ASSERT_EQ(::rename((dir / "new.wad").c_str(), (dir / "doom.wad").c_str()), 0);
    });
    EXPECT_EQ(result.status, 0) << c.args[0] << result.err;
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "old.wad"), old_wad) << c.args[0];
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), c.args.size() > 2 ? stored : new_wad)
        << c.args[0];
  }
}

TEST(replaced_wad, a_wad_removed_while_the_run_waits_is_not_written) {
  scratch_dir dir("removed_wad");
  const Bytes old_wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
  wadtools::WriteFileBytes(dir / "doom.wad", old_wad);
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(smaller_rows, "# 1 1\n"));
  ASSERT_EQ(::link((dir / "doom.wad").c_str(), (dir / "old.wad").c_str()), 0);
  const run_result result = run_while_replaced(
      dir, {"pic", "-s", "in.ppm"}, [&] { ASSERT_EQ(::unlink((dir / "doom.wad").c_str()), 0); });
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, "Can't lock the WAD: No such file or directory\n");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "old.wad"), old_wad);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.ppm", "old.wad"}));
}

}  // namespace
}  // namespace qtest
