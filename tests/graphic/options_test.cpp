// SPDX-License-Identifier: GPL-2.0-or-later
// The option scan: one row per command line, with the settings it must give.
#include "options.h"

#include <gtest/gtest.h>

namespace qtest {
namespace {

// Expected values are compared even when usage_error is set, so a row also fixes what a refused
// command line leaves behind: "-i 10" must give x 10 and y 0 along with the error.
struct option_case {
  std::vector<std::string> args;  // after argv[0]
  // Empty when no word is left over as a name, which is no usage error by itself: "-v" alone
  // passes.
  std::optional<std::string> name;
  std::string store, extract;
  int x, y;
  bool verbose, usage_error;
};

// The third row covers four rules at once: a value may be attached to its letter, letters work in
// either case, the last -s wins (b over a), and the first of several names is kept (x, not y). A
// refused -i value differs by kind: "0,5" is stored and then refused, while "70000,5" stores
// neither number. After "--", "-v" is a name and leaves verbose off.
const option_case cases[] = {
    {{"help1", "-e", "h.ppm"}, "help1", "", "h.ppm", 0, 0, false, false},
    {{"-e", "h.ppm", "help1"}, "help1", "", "h.ppm", 0, 0, false, false},
    {{"-Eh.ppm", "-S", "a", "-s", "b", "x", "y"}, "x", "b", "h.ppm", 0, 0, false, false},
    {{"-i", "10,20", "-V", "n"}, "n", "", "", 10, 20, true, false},
    {{"n", "-I-5,10"}, "n", "", "", -5, 10, false, false},
    {{"n", "-i", "10"}, "n", "", "", 10, 0, false, true},
    {{"n", "-i", "0,5"}, "n", "", "", 0, 5, false, true},
    {{"n", "-i", "5,0"}, "n", "", "", 5, 0, false, true},
    // As "%d,%d" reads it, a value that is not there keeps what an earlier -i gave.
    {{"-i", "10,20", "-i", "30", "n"}, "n", "", "", 30, 20, false, false},
    {{"-i", "5,7", "-i", "abc", "n"}, "n", "", "", 5, 7, false, false},
    {{"n", "-i", "70000,5"}, "n", "", "", 0, 0, false, true},
    {{"n", "-i", "five"}, "n", "", "", 0, 0, false, true},
    {{"n", "-l"}, "n", "", "", 0, 0, false, false},
    {{"-L", "n"}, "n", "", "", 0, 0, false, false},
    {{"-q", "n"}, "n", "", "", 0, 0, false, true},
    {{"n", "-s"}, "n", "", "", 0, 0, false, true},
    {{"-v"}, std::nullopt, "", "", 0, 0, true, false},
    {{"--", "-v"}, "-v", "", "", 0, 0, false, false},
};

TEST(options, table_of_command_lines) {
  testing::internal::CaptureStderr();
  for (const option_case& c : cases) {
    // The vector is filled before any pointer is taken from it, because growing it later could
    // move the strings and leave argv dangling.
    std::vector<std::string> words{"quillon"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // The closing null matches what main receives and is not counted in the argc passed below.
    argv.push_back(nullptr);
    // All rows run in one process, so the parser must start afresh on each call; a scan position
    // or setting kept from the row before would break the next one.
    const quillon::settings s = quillon::parse_options(static_cast<int>(words.size()), argv.data());
    const std::string row = testing::PrintToString(c.args);
    EXPECT_EQ(s.graphic_name, c.name) << row;
    EXPECT_EQ(s.store_file, c.store) << row;
    EXPECT_EQ(s.extract_file, c.extract) << row;
    EXPECT_EQ(s.insert_x, c.x) << row;
    EXPECT_EQ(s.insert_y, c.y) << row;
    EXPECT_EQ(s.verbose, c.verbose) << row;
    EXPECT_EQ(s.usage_error, c.usage_error) << row;
  }
  // Ends the capture and drops the text, since this table judges settings only; a capture left
  // open would stop the next test from starting its own.
  testing::internal::GetCapturedStderr();
}

// The options beyond the usage line, each letter in either case, and what they refuse.
TEST(options, wad_iwad_and_list_options) {
  // Here err is the exact and entire stderr text, so an empty string demands silence.
  struct named_case {
    std::vector<std::string> args;
    std::string wad, iwad;
    bool list, usage_error;
    std::string err;
  };
  // Refusals quote the letter differently: an empty file name is reported with the letter as typed
  // (-P), whereas "-E" with "-L" is reported in lower case. Values read before the refusal remain,
  // such as wad "m" in the last row.
  const named_case cases[] = {
      {{"-w", "mod.wad", "pic"}, "mod.wad", "", false, false, ""},
      {{"pic", "-Wmod.wad", "-P", "doom2.wad"}, "mod.wad", "doom2.wad", false, false, ""},
      {{"-p", "a.wad", "-w", "b.wad", "-w", "c.wad"}, "c.wad", "a.wad", false, false, ""},
      {{"-w", "mod.wad", "-l"}, "mod.wad", "", true, false, ""},
      {{"-L"}, "", "", true, false, ""},
      {{"-l", "-v"}, "", "", true, false, ""},
      {{"-p", "doom2.wad", "pic"},
       "",
       "doom2.wad",
       false,
       true,
       "Option -p needs -w: the IWAD is the one the WAD named with -w is played with\n\n"},
      {{"-l", "-s", "x.ppm"},
       "",
       "",
       true,
       true,
       "Option -l only lists: it takes neither -s nor -e\n\n"},
      {{"-E", "x.png", "-L"},
       "",
       "",
       true,
       true,
       "Option -l only lists: it takes neither -s nor -e\n\n"},
      {{"pic", "-s", ""}, "", "", false, true, "Empty file name after -s\n\n"},
      {{"-e", "", "pic"}, "", "", false, true, "Empty file name after -e\n\n"},
      {{"-w", "", "pic"}, "", "", false, true, "Empty file name after -w\n\n"},
      {{"-P", "", "-w", "m", "pic"}, "m", "", false, true, "Empty file name after -P\n\n"},
  };
  for (const named_case& c : cases) {
    std::vector<std::string> words{"quillon"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Captured row by row, so that each message is matched to its own command line.
    testing::internal::CaptureStderr();
    const quillon::settings s = quillon::parse_options(static_cast<int>(words.size()), argv.data());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string row = testing::PrintToString(c.args);
    EXPECT_EQ(s.wad_file, c.wad) << row;
    EXPECT_EQ(s.iwad_file, c.iwad) << row;
    EXPECT_EQ(s.list, c.list) << row;
    EXPECT_EQ(s.usage_error, c.usage_error) << row;
    EXPECT_EQ(err, c.err) << row;
  }
}

// With POSIXLY_CORRECT set, getopt stops at the first word that is no option; here that is help1,
// and "-e h.ppm" would go unread, leaving extract_file empty.
TEST(options, permutes_even_when_the_environment_asks_for_posix_order) {
  setenv("POSIXLY_CORRECT", "1", 1);
  std::vector<std::string> words{"quillon", "help1", "-e", "h.ppm"};
  std::vector<char*> argv{words[0].data(), words[1].data(), words[2].data(), words[3].data(),
                          nullptr};
  const quillon::settings s = quillon::parse_options(4, argv.data());
  EXPECT_EQ(s.extract_file, "h.ppm");
  EXPECT_EQ(s.graphic_name, "help1");
}

// The byte 0xe9 is a letter in Latin-1, which a locale-aware conversion could change to 0xc9; it
// must pass through untouched. The z after it is no hex digit, so it ends the escape and is
// converted as a letter of its own.
TEST(options, upper_case_changes_only_letters_a_to_z) {
  EXPECT_EQ(quillon::upper_case("help1_\xe9z"), "HELP1_\xe9Z");
}

}  // namespace
}  // namespace qtest
