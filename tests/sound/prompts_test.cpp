// SPDX-License-Identifier: GPL-2.0-or-later
// The questions on rows 19 and 20 keep within their row, whatever the length of the path they
// show: a path too long for the room that the fixed texts leave shows its end behind the cut
// mark, the cursor waits behind the question on its row, the rows below (the key legend and the
// information lines) are never touched, and the whole question is erased after the answer.
#include <algorithm>
#include <optional>

#include "cp437.h"
#include "kelvane_harness.h"

namespace kelvane_test {
namespace {

const std::string kMark(1, static_cast<char>(platform::kCutMark));

// Keys from a script; the screen as it was when each key was read is kept.
class WatchingKeyboard : public testing_support::ScriptedKeyboard {
 public:
  explicit WatchingKeyboard(const platform::TextScreen& screen) : screen_(screen) {}
  std::uint8_t ReadKey() override {
    at_key.push_back(screen_);
    return ScriptedKeyboard::ReadKey();
  }
  std::vector<platform::TextScreen> at_key;

 private:
  const platform::TextScreen& screen_;
};

// The editor with the main screen's fixed texts painted, its sound names known, and the rows
// below the questions filled as the information panel fills them.
struct Asking {
  Asking() {
    k.InitSoundNames();
    k.DrawStaticScreen();
    screen.GotoXY(37, 21);
    screen.Write("You can replace this file, but");
    screen.GotoXY(37, 22);
    screen.Write("it will be cut off by 12345 bytes.");
    for (int row = 21; row <= 25; ++row) below.push_back(screen.RowText(row));
  }
  // Rows 21 to 25 of `s` as they were before the question.
  testing::AssertionResult BelowUntouched(const platform::TextScreen& s) const {
    for (int row = 21; row <= 25; ++row) {
      if (s.RowText(row) != below[static_cast<std::size_t>(row - 21)]) {
        return testing::AssertionFailure()
               << "row " << row << " reads \"" << s.RowText(row) << "\"";
      }
    }
    return testing::AssertionSuccess();
  }

  MemoryDisk disk{"/nowhere/kelvane"};
  platform::Files& files = disk;
  platform::Directories& dirs = disk;
  platform::TextScreen screen;
  WatchingKeyboard keys{screen};
  testing_support::RecordingClock clock;
  testing_support::RecordingPortBus ports;
  kelvane::Kelvane k{{files, dirs, screen, keys, clock, ports}, {}};
  std::vector<std::string> below;
};

// A path of exactly `length` characters ending in `file`: "/" and 'd' repeated, then the file.
std::string PathOf(std::size_t length, const std::string& file) {
  std::string path = "/" + std::string(length - 1 - file.size() - 1, 'd') + "/" + file;
  return path;
}

struct PathCase {
  const char* name;
  std::string path;
  std::string shown;  // the path as the question shows it, in screen bytes
};

// The cases for a question that leaves `room` columns to its path.
std::vector<PathCase> PathCases(std::size_t room, const std::string& file) {
  const std::string fits = PathOf(room, file);
  const std::string over = PathOf(room + 1, file);
  const std::string linux_long = PathOf(250, file);
  // The room filled with two-byte characters: it fits, as characters are counted, not bytes.
  std::string wide = "/";
  for (std::size_t i = 1; i < room - file.size() - 1; ++i) wide += "\u00E9";
  wide += "/" + file;
  std::string wide_shown = "/" + std::string(room - file.size() - 2, '\x82') + "/" + file;
  return {
      {"short", "/tmp/" + file, "/tmp/" + file},
      {"filling the room", fits, fits},
      {"one over", over, kMark + over.substr(2)},
      {"70 characters", PathOf(70, file), kMark + PathOf(70, file).substr(70 - room + 1)},
      {"250 characters", linux_long, kMark + linux_long.substr(250 - room + 1)},
      {"UTF-8 filling the room", wide, wide_shown},
  };
}

TEST(Questions, TheReplaceQuestionKeepsToRow19) {
  for (const int sound : {1, 0}) {  // Pistol, and the sound with the longest name
    Asking probe;
    int number = sound;
    if (number == 0) {
      number = 1;
      for (int i = 1; i <= 61; ++i) {
        if (probe.k.Sounds[i].Name.size() > probe.k.Sounds[number].Name.size()) number = i;
      }
    }
    const std::string before = "Replace " + probe.k.Sounds[number].Name + " with ";
    const std::string after = "? [Y/N]:";
    const std::size_t room = 75 - before.size() - after.size();
    for (const PathCase& c : PathCases(room, "BANG.RAW")) {
      SCOPED_TRACE(probe.k.Sounds[number].Name + ", " + c.name);
      Asking asking;
      asking.k.Sounds.CurrentSound = static_cast<std::uint8_t>(number);
      asking.keys.Type("n");
      asking.k.ReplaceSoundWith(c.path);
      ASSERT_EQ(asking.keys.at_key.size(), 1u);
      const platform::TextScreen& asked = asking.keys.at_key[0];
      const std::string question = before + c.shown + after;
      EXPECT_LE(question.size(), 75u);
      EXPECT_EQ(asked.RowText(19), "    " + question);
      EXPECT_EQ(asked.WhereY(), 19);
      EXPECT_EQ(asked.WhereX(), 5 + static_cast<int>(question.size()));
      EXPECT_EQ(asked.RowText(20), "");
      EXPECT_TRUE(asking.BelowUntouched(asked));
      EXPECT_EQ(asking.screen.RowText(19), "");
      EXPECT_EQ(asking.screen.RowText(20), "");
      EXPECT_TRUE(asking.BelowUntouched(asking.screen));
    }
  }
}

TEST(Questions, TheLoadQuestionKeepsToRow20) {
  const std::string before = "Load Soundfile ";
  const std::string after = " [Y/N]:";
  const std::size_t room = 70 - before.size() - after.size();
  for (const PathCase& c : PathCases(room, "MINE.DAT")) {
    SCOPED_TRACE(c.name);
    Asking asking;
    asking.keys.Type("n");
    asking.k.LoadSoundfileFrom(c.path);
    ASSERT_EQ(asking.keys.at_key.size(), 1u);
    const platform::TextScreen& asked = asking.keys.at_key[0];
    const std::string question = before + c.shown + after;
    EXPECT_LE(question.size(), 70u);
    EXPECT_EQ(asked.RowText(20), std::string(9, ' ') + question);
    EXPECT_EQ(asked.WhereY(), 20);
    EXPECT_EQ(asked.WhereX(), 10 + static_cast<int>(question.size()));
    EXPECT_TRUE(asking.BelowUntouched(asked));
    EXPECT_EQ(asking.screen.RowText(20), "");
    EXPECT_TRUE(asking.BelowUntouched(asking.screen));
  }
}

// The typed name of the save question echoes within row 20 too, and all of it is erased.
TEST(Questions, TheSaveQuestionKeepsTheTypedNameToRow20) {
  const std::string question = "Enter Sound filename(.DAT/.DAC):";
  const std::size_t room = 70 - question.size();
  const struct {
    const char* name;
    std::string typed;
    std::string echo;
  } cases[] = {
      {"short", "notes.txt", "notes.txt"},
      {"filling the room", std::string(room - 4, 'n') + ".txt",
       std::string(room - 4, 'n') + ".txt"},
      {"255 characters", std::string(251, 'n') + ".txt",
       kMark + std::string(room - 5, 'n') + ".txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Asking asking;
    asking.keys.Type(c.typed);
    asking.keys.Press(platform::kKeyEnter);
    asking.k.SaveSoundfile();
    const platform::TextScreen& typed = asking.keys.at_key.back();  // as Enter is read
    EXPECT_EQ(typed.RowText(20), std::string(9, ' ') + question + c.echo);
    EXPECT_EQ(typed.WhereY(), 20);
    EXPECT_TRUE(asking.BelowUntouched(typed));
    EXPECT_EQ(asking.screen.RowText(20), "");
    EXPECT_TRUE(asking.BelowUntouched(asking.screen));
  }
}

}  // namespace
}  // namespace kelvane_test
