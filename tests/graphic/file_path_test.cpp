// SPDX-License-Identifier: GPL-2.0-or-later
// Names as text, and a directory's names, against std::filesystem, whose answers the program
// gave before it did without it.
#include "file_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "fixtures.h"

namespace qtest {
namespace {

namespace fs = std::filesystem;

// Each path is split both by the program's functions and by std::filesystem, so the expected
// values come from the library and not from a table. The list holds the forms where a split on the
// last slash or dot alone would go wrong: empty, doubled, leading and trailing slashes, and names
// that begin or end with a dot.
TEST(file_path, names_split_as_std_filesystem_splits_them) {
  for (const std::string path :
       {"",        "a",    "a/b", "a//b",        "/a",      "/",     "//",   "//a",
        "a/",      "a/b/", "./x", "../x/y",      "/a/b//c", "x.ppm", ".ppm", "..ppm",
        "a.b.png", ".",    "..",  "dir/.hidden", "a.",      "..."}) {
    const fs::path expected(path);
    EXPECT_EQ(quillon::parent_directory(path), expected.parent_path().string()) << path;
    const std::string name = expected.filename().string();
    // split_name gets the last component only, never a whole path. "a.b.png" splits into "a.b" and
    // ".png", "a." has the extension ".", and ".ppm" is all stem with no extension.
    EXPECT_EQ(quillon::split_name(name).extension, fs::path(name).extension().string()) << name;
    EXPECT_EQ(quillon::split_name(name).stem, fs::path(name).stem().string()) << name;
    // A separator is added only where one is needed: "a" and "a/" both give "a/n.ppm", and ""
    // gives plain "n.ppm".
    EXPECT_EQ(quillon::path_in(path, "n.ppm"), (expected / "n.ppm").string()) << path;
  }
  // A bare name such as "a" has the empty parent, which no system call can open as a directory.
  EXPECT_EQ(quillon::openable_directory(""), ".");
  EXPECT_EQ(quillon::openable_directory("a/b"), "a/b");
}

TEST(file_path, a_listing_follows_links_to_tell_regular_files) {
  scratch_dir dir("listing");
  wadtools::WriteFileBytes(dir / "file.ppm", {1});
  fs::create_directory(dir / "sub.ppm");
  fs::create_symlink(dir / "file.ppm", dir / "link.ppm");
  fs::create_symlink(dir / "sub.ppm", dir / "dirlink.ppm");
  fs::create_symlink(dir / "nothing", dir / "dangling.ppm");
  ASSERT_EQ(::mkfifo((dir / "fifo.ppm").c_str(), 0600), 0);
  // Neither 0 nor an errno value, so the check for 0 shows that the call sets it on success too.
  int error = -1;
  std::vector<quillon::listed_name> listed = quillon::list_directory(dir.path().string(), error);
  EXPECT_EQ(error, 0);
  // A directory gives its names in no fixed order.
  std::sort(listed.begin(), listed.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& entry : listed) got.emplace_back(entry.name, entry.regular_file);
  const std::vector<std::pair<std::string, bool>> want{
      {"dangling.ppm", false}, {"dirlink.ppm", false}, {"fifo.ppm", false},
      {"file.ppm", true},      {"link.ppm", true},     {"sub.ppm", false}};
  EXPECT_EQ(got, want);

  quillon::list_directory((dir / "missing").string(), error);
  EXPECT_EQ(error, ENOENT);
  quillon::list_directory((dir / "file.ppm").string(), error);
  EXPECT_EQ(error, ENOTDIR);
}

TEST(file_path, directory_state_tells_a_directory_from_anything_else_as_std_filesystem_does) {
  scratch_dir dir("state");
  wadtools::WriteFileBytes(dir / "file", {1});
  fs::create_symlink(dir.path(), dir / "link");
  const std::pair<std::string, std::pair<int, bool>> cases[] = {
      {dir.path().string(), {0, true}},
      {(dir / "link").string(), {0, true}},
      {(dir / "file").string(), {0, false}},
      {(dir / "missing").string(), {ENOENT, false}},
      {(dir / "file" / "below").string(), {ENOTDIR, false}},
      {std::string(5000, 'a'), {ENAMETOOLONG, false}}};
  for (const auto& [path, want] : cases) {
    // Starts as the opposite of the wanted answer, so a call that leaves it unset fails, also in
    // the cases that return an error.
    bool directory = !want.second;
    const int error = quillon::directory_state(path, directory);
    EXPECT_EQ(std::make_pair(error, directory), want) << path.substr(0, 80);
    std::error_code fs_error;
    EXPECT_EQ(fs::is_directory(path, fs_error), want.second) << path.substr(0, 80);
    EXPECT_EQ(fs_error.value(), want.first) << path.substr(0, 80);
  }
}

}  // namespace
}  // namespace qtest
