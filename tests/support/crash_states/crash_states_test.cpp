// SPDX-License-Identifier: GPL-2.0-or-later
// The crash-state explorer: the states its disk model makes of a few hand-made logs (torn
// sectors, lost writes, undone names), and on recorded runs of crash_writer that it catches an
// unsynced in-place write, a rename of unsynced data and an unsynced rename, and finds nothing
// wrong with a file replaced through a synced temporary file.
#include "crash_states.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "whole_file.h"

namespace crash_states {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::WriteBytes;
using bytes = std::vector<std::uint8_t>;
using testing_support::TempDir;
using kind = operation::kind;

bytes text(const std::string& s) { return {s.begin(), s.end()}; }

directory one_file(const bytes& contents) {
  directory dir;
  dir.path = "/nowhere";
  dir.inode = 1;
  dir.files["f"] = {10, contents};
  return dir;
}

// Every distinct contents of one name (absent: "<none>") over all states.
std::set<bytes> contents_seen(const directory& dir, const std::vector<operation>& ops,
                              const std::string& name, result* out = nullptr) {
  std::set<bytes> seen;
  result r = explore(dir, ops, [&](const state& s) {
    auto found = s.files.find(name);
    seen.insert(found == s.files.end() ? text("<none>") : found->second);
    return std::string();
  });
  if (out) *out = r;
  return seen;
}

// A write over three sectors (256..511, 512..1023, 1024..1279) never synced: the file is old,
// new, or torn with only its first or last sectors arrived; nothing else.
TEST(CrashStatesModel, UnsyncedWriteIsLostOrTornAtSectors) {
  const bytes old(2000, 'o');
  const bytes data(1024, 'n');
  auto with = [&](std::size_t from, std::size_t to) {
    bytes b = old;
    std::fill(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to), 'n');
    return b;
  };
  result r;
  const std::set<bytes> seen =
      contents_seen(one_file(old), {{kind::write, 10, 256, data, {}, {}}}, "f", &r);
  const std::set<bytes> expected = {
      old, with(256, 1280), with(256, 512), with(256, 1024), with(1024, 1280), with(512, 1280)};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(r.crash_points, 1u);
  EXPECT_TRUE(r.violations.empty());
}

// A write past the end may leave the file longer with zeros; a write inside one sector is
// atomic.
TEST(CrashStatesModel, AppendMayLeaveZerosAndASectorIsAtomic) {
  const bytes old(100, 'o');
  bytes grown_zero = old;
  grown_zero.resize(300, 0);
  bytes appended = old;
  appended.resize(300, 'n');
  EXPECT_EQ(contents_seen(one_file(old), {{kind::write, 10, 100, bytes(200, 'n'), {}, {}}}, "f"),
            (std::set<bytes>{old, grown_zero, appended}));

  bytes in_sector = old;
  std::fill(in_sector.begin() + 10, in_sector.begin() + 20, 'n');
  EXPECT_EQ(contents_seen(one_file(old), {{kind::write, 10, 10, bytes(10, 'n'), {}, {}}}, "f"),
            (std::set<bytes>{old, in_sector}));
}

// An fsync makes the writes before it durable: after it returns, no state loses them. Before it
// returns, each of two writes may be lost alone.
TEST(CrashStatesModel, FsyncMakesEarlierWritesDurable) {
  const bytes old(10, 'o');
  const std::vector<operation> ops = {{kind::write, 10, 0, text("A"), {}, {}},
                                      {kind::write, 10, 5, text("B"), {}, {}},
                                      {kind::fsync, 10, 0, {}, {}, {}},
                                      {kind::write, 10, 9, text("C"), {}, {}}};
  std::set<bytes> after_sync;
  result r = explore(one_file(old), ops, [&](const state& s) {
    if (s.at_end) after_sync.insert(s.files.at("f"));
    return std::string();
  });
  EXPECT_EQ(r.crash_points, 2u);
  EXPECT_EQ(after_sync, (std::set<bytes>{text("AooooBoooo"), text("AooooBoooC")}));
  EXPECT_EQ(contents_seen(one_file(old), {ops[0], ops[1]}, "f"),
            (std::set<bytes>{old, text("Aooooooooo"), text("oooooBoooo"), text("AooooBoooo")}));
}

// A created file's name, and a rename, may be undone until the directory is synced.
TEST(CrashStatesModel, NamesAreUndoneUntilTheDirectoryIsSynced) {
  directory dir = one_file(text("old"));
  const std::vector<operation> ops = {
      {kind::create, 11, 0, {}, "f.tmp", {}},  {kind::write, 11, 0, text("new"), {}, {}},
      {kind::fsync, 11, 0, {}, {}, {}},        {kind::rename, 0, 0, {}, "f.tmp", "f"},
      {kind::fsync, dir.inode, 0, {}, {}, {}},
  };
  std::set<std::pair<bool, bytes>> seen;  // at the end, contents of f
  std::set<bool> temporary_left;
  explore(dir, ops, [&](const state& s) {
    seen.insert({s.at_end, s.files.at("f")});
    temporary_left.insert(s.files.count("f.tmp") != 0);
    return std::string();
  });
  EXPECT_EQ(seen, (std::set<std::pair<bool, bytes>>{
                      {false, text("old")}, {false, text("new")}, {true, text("new")}}));
  EXPECT_EQ(temporary_left, (std::set<bool>{false, true}));
}

// ---- Recorded runs ---------------------------------------------------------------------------

// The file is whole old or whole new; once the run is over, new.
checker old_or_new(const std::string& name, const bytes& old, const bytes& fresh) {
  return [=](const state& s) -> std::string {
    auto found = s.files.find(name);
    if (found == s.files.end()) return name + " is missing";
    if (found->second == fresh) return "";
    if (s.at_end) return name + " is not the new one after the run";
    return found->second == old ? "" : name + " is neither old nor new";
  };
}

class CrashStatesRun : public testing::Test {
 protected:
  recording run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {CRASH_WRITER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    recording r = record(temp_.path(), argv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "done\n");
    return r;
  }
  TempDir temp_;
};

// The check the journal exists for: a write in place over several sectors is caught torn,
// synced or not (before its fsync returns, the power may go); unsynced, it may also be lost
// after the run.
TEST_F(CrashStatesRun, InPlaceWriteIsCaught) {
  const bytes old(4096, '.');
  const std::string data(1000, 'x');
  bytes fresh = old;
  std::fill(fresh.begin() + 300, fresh.begin() + 1300, 'x');
  for (const char* mode : {"in-place", "in-place-synced"}) {
    SCOPED_TRACE(mode);
    WriteBytes(temp_.path() / "wad", old);
    const recording r = run({mode, "wad", "300", data});
    const result found = explore(r.initial, r.operations, old_or_new("wad", old, fresh));
    EXPECT_FALSE(found.violations.empty()) << describe(r.operations);
    std::size_t lost_after_run = 0;
    for (const violation& v : found.violations)
      lost_after_run += v.problem == "wad is not the new one after the run";
    EXPECT_EQ(lost_after_run != 0, std::string(mode) == "in-place");
  }
}

TEST_F(CrashStatesRun, SyncedReplaceThroughATemporaryFileHasNoViolation) {
  WriteBytes(temp_.path() / "file", text("the old contents"));
  const recording r = run({"replace", "file", "the new contents"});
  const result found =
      explore(r.initial, r.operations,
              old_or_new("file", text("the old contents"), text("the new contents")));
  EXPECT_TRUE(found.violations.empty())
      << found.violations[0].state << ": " << found.violations[0].problem;
  EXPECT_GE(found.crash_points, 3u);  // before each fsync, and after the last call
  EXPECT_GE(found.states, 5u);
}

// Without the temporary's fsync the name can come to hold an empty file; without the
// directory's fsync the rename can be undone after the run.
TEST_F(CrashStatesRun, ReplaceWithoutEitherSyncIsCaught) {
  struct Case {
    const char* mode;
    const char* problem;
  };
  for (const Case& c : {Case{"replace-unsynced", "file is neither old nor new"},
                        Case{"replace-no-dir-sync", "file is not the new one after the run"}}) {
    SCOPED_TRACE(c.mode);
    fs::remove(temp_.path() / "file.tmp");
    WriteBytes(temp_.path() / "file", text("old"));
    const recording r = run({c.mode, "file", "new!"});
    const result found =
        explore(r.initial, r.operations, old_or_new("file", text("old"), text("new!")));
    std::set<std::string> problems;
    for (const violation& v : found.violations) problems.insert(v.problem);
    EXPECT_TRUE(problems.count(c.problem)) << describe(r.operations);
  }
}

// The scratch directory holds exactly the state's files, also after the checker changed them.
TEST_F(CrashStatesRun, CheckerSeesTheStateOnDisk) {
  WriteBytes(temp_.path() / "file", text("old"));
  const recording r = run({"replace", "file", "new"});
  const result found = explore(r.initial, r.operations, [&](const state& s) -> std::string {
    std::map<std::string, bytes> on_disk;
    for (const auto& entry : fs::directory_iterator(s.dir)) {
      on_disk[entry.path().filename().string()] = ReadBytes(entry.path());
    }
    if (on_disk != s.files) return "scratch directory differs";
    WriteBytes(s.dir / "file", text("scribbled over"));
    WriteBytes(s.dir / "litter", text("x"));
    return "";
  });
  EXPECT_TRUE(found.violations.empty()) << found.violations[0].state;
  EXPECT_GE(found.states, 5u);
}

}  // namespace
}  // namespace crash_states
