// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal frame in a real terminal, on the probe program and on the sound editor's own
// refusal of a small terminal: rendering, keys, the ends of the program and the restoring of
// the terminal.
#include <signal.h>

#include <filesystem>
#include <string>

#include "game_dir.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;

const fs::path kProbe = PROBE_PATH;
using e2e::kKelvane;

// Starts the probe and waits for its first screen; gives its process id.
int StartProbe(TmuxSession& tmux, const std::vector<std::string>& env = {}) {
  tmux.Start({kProbe.string()}, fs::temp_directory_path(), env);
  EXPECT_TRUE(tmux.WaitFor("READY"));
  const std::string row = tmux.Row(5);
  return std::stoi(row.substr(row.find('=') + 1));
}

TEST(TerminalScreen, DrawsLineDrawingAsBoxCharactersInUtf8) {
  TmuxSession tmux;
  StartProbe(tmux);
  EXPECT_EQ(tmux.Row(1), std::string(37, ' ') + "PROBE");
  EXPECT_EQ(tmux.Row(2), "╔═══╗");
  EXPECT_EQ(tmux.Row(3), "║ABC║");
  EXPECT_EQ(tmux.Row(4), "╚═══╝");
  EXPECT_EQ(tmux.Format("#{cursor_x},#{cursor_y}"), "0,5") << "the cursor is the screen's";
}

TEST(TerminalScreen, UsesTheAlternateCharacterSetWithoutUtf8) {
  TmuxSession tmux;
  StartProbe(tmux, {"LC_ALL=C", "LANG=C"});
  EXPECT_EQ(tmux.Row(2), "lqqqk");  // the VT100 letters of the corners and lines
  EXPECT_EQ(tmux.Row(3), "xABCx");
  EXPECT_NE(tmux.ScreenWithColours().find("\x0elqqqk"), std::string::npos)
      << "drawn in the alternate character set";
}

TEST(TerminalScreen, ShowsTheDosColours) {
  struct Case {
    std::string term;
    std::string title;  // yellow on red
    std::string frame;  // light blue on black
  };
  const Case cases[] = {
      {"tmux-256color", "\x1b[93m\x1b[41m", "\x1b[94m"},  // 16 colours: bright as it is
      {"screen", "\x1b[1m\x1b[33m\x1b[41m", "\x1b[34m"},  // 8 colours: bright as bold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TmuxSession tmux;
    StartProbe(tmux, {"TERM=" + c.term});
    const std::string screen = tmux.ScreenWithColours();
    const std::string title_row = screen.substr(0, screen.find('\n'));
    EXPECT_NE(title_row.find(c.title), std::string::npos) << title_row;
    const std::string frame_row = screen.substr(screen.find('\n') + 1, 40);
    EXPECT_NE(frame_row.find(c.frame), std::string::npos) << frame_row;
  }
}

TEST(TerminalKeys, ArriveAsThePcGivesThem) {
  TmuxSession tmux;
  StartProbe(tmux);
  struct Key {
    const char* name;
    const char* codes;
  };
  const Key keys[] = {
      {"Up", "0,72"},  {"Down", "0,80"},  {"Left", "0,75"},  {"Right", "0,77"}, {"Home", "0,71"},
      {"End", "0,79"}, {"PPage", "0,73"}, {"NPage", "0,81"}, {"IC", "0,82"},    {"DC", "0,83"},
      {"F1", "0,59"},  {"F10", "0,68"},   {"Enter", "13"},   {"BSpace", "8"},   {"M-q", "0,16"},
      {"M-r", "0,19"}, {"a", "97"},       {"C-h", "8"},      {"é", "130"},      {"Tab", "9"},
  };
  for (const Key& key : keys) {
    SCOPED_TRACE(key.name);
    // The Z ends each key's lines, so none is taken for another; the screen still shows the
    // previous key's Z, so the wait is for this key's codes followed by a Z.
    tmux.Keys({key.name, "Z"});
    ASSERT_TRUE(tmux.WaitFor("k=" + std::string(key.codes) + "\nk=90"));
    tmux.Keys({"C-l"});  // a character of its own, so the next wait sees a fresh "k=90"
    ASSERT_TRUE(tmux.WaitFor("k=12\n"));
    tmux.Keys({"Z"});
    ASSERT_TRUE(tmux.WaitFor("k=12\nk=90"));
  }
  // Esc on its own is 27; sent together with a key, as a terminal sends Alt, it is not.
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("k=90\nk=27"));
}

TEST(TerminalKeys, WaitForKeyLeavesTheKeyForReadKey) {
  TmuxSession tmux;
  StartProbe(tmux);
  tmux.Keys({"w"});
  ASSERT_TRUE(tmux.WaitFor("WAITING"));
  tmux.Keys({"z"});
  EXPECT_TRUE(tmux.WaitFor("PENDING\nk=122"));
}

TEST(TerminalKeys, ReadLineEchoesAndEdits) {
  TmuxSession tmux;
  StartProbe(tmux);
  tmux.Keys({"l"});
  ASSERT_TRUE(tmux.WaitFor("LINE?"));
  tmux.Type("abcd");
  ASSERT_TRUE(tmux.WaitFor("LINE? abcd"));
  tmux.Keys({"BSpace", "BSpace", "x", "Enter"});
  EXPECT_TRUE(tmux.WaitFor("GOT[abx]"));
}

// Every end leaves the terminal as it was: its modes, the normal screen, the cursor shown.
void ExpectRestored(TmuxSession& tmux) {
  EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1");
}

TEST(TerminalEnds, RestoreTheTerminalAndLeaveTheTextReadable) {
  struct Case {
    const char* key;
    int exit_code;
    bool text_stays;
    const char* last_line;  // after the screen's text
  };
  const Case cases[] = {
      {"x", 3, true, ""},
      {"q", 0, false, ""},  // the program cleared its screen: nothing is left
      {"e", 5, true, "Runtime error 5"},
      {"m", 70, true, "Fatal error: probe fault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TmuxSession tmux;
    StartProbe(tmux);
    tmux.Keys({c.key});
    ASSERT_EQ(tmux.WaitForExit(), c.exit_code);
    ExpectRestored(tmux);
    const std::string screen = tmux.Screen();
    if (c.text_stays) {
      EXPECT_EQ(tmux.Row(2), "╔═══╗");
      EXPECT_NE(tmux.Row(5).find("READY"), std::string::npos) << screen;
      EXPECT_EQ(tmux.Row(6), c.last_line) << screen;
    } else {
      EXPECT_EQ(screen.find_first_not_of('\n'), std::string::npos) << screen;
    }
  }
}

TEST(TerminalEnds, ASignalRestoresTheTerminalThenTakesItsDefaultAction) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    TmuxSession tmux;
    const int pid = StartProbe(tmux);
    ASSERT_EQ(::kill(pid, signal_number), 0);
    ASSERT_EQ(tmux.WaitForExit(), 128 + signal_number);
    ExpectRestored(tmux);
    EXPECT_EQ(tmux.Row(3), "║ABC║") << tmux.Screen();
  }
}

TEST(TerminalEnds, CtrlCInterruptsAsOnThePc) {
  TmuxSession tmux;
  StartProbe(tmux);
  tmux.Keys({"C-c"});
  ASSERT_EQ(tmux.WaitForExit(), 128 + SIGINT);
  ExpectRestored(tmux);
}

// The sound editor refuses a terminal smaller than its screen before it touches anything.
TEST(TerminalTooSmall, IsRefusedWithOneLineAndExitCode1) {
  const std::pair<int, int> sizes[] = {{60, 20}, {79, 25}, {80, 24}};
  for (const auto& [columns, rows] : sizes) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    const fs::path game =
        fs::temp_directory_path() / ("kelvane-small-" + std::to_string(::getpid()));
    fs::create_directories(game);
    {
      TmuxSession tmux;
      tmux.Start({kKelvane.string()}, game, {}, columns, rows);
      ASSERT_EQ(tmux.WaitForExit(), 1);
      ExpectRestored(tmux);
      const std::string expected =
          "This program needs a terminal of at least 80x25 characters; this one is " +
          std::to_string(columns) + "x" + std::to_string(rows) + ".";
      // The line wraps in a narrow terminal; compare it without its line breaks and blanks.
      std::string screen = tmux.Screen();
      std::string line = expected;
      std::erase_if(screen, [](char c) { return c == '\n' || c == ' '; });
      std::erase(line, ' ');
      EXPECT_EQ(screen, line);
      EXPECT_TRUE(fs::is_empty(game)) << "nothing is created in the current directory";
    }
    fs::remove_all(game);
  }
}

// Fault: a terminal that cannot place the cursor was accepted and the screen came out as one
// line, with the backup question unseen. It is refused as any unusable terminal is, before
// anything is asked or written.
TEST(TerminalWithoutCursorAddressing, IsRefusedAsAnUnusableTerminal) {
  for (const char* term : {"dumb", "no-such-terminal"}) {
    SCOPED_TRACE(term);
    e2e::Game game(wadtools::WadKind::kShareware110, /*backed_up=*/false);
    const auto before = wadtools::ReadFileBytes(game.wad_path);
    TmuxSession tmux;
    tmux.Start({(game.dir.path() / "kelvane").string()}, game.dir.path(),
               {std::string("TERM=") + term});
    ASSERT_EQ(tmux.WaitForExit(), 1);
    EXPECT_EQ(tmux.Screen().substr(0, tmux.Screen().find_last_not_of('\n') + 1),
              "Cannot use this terminal for the full screen.");
    EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
    EXPECT_FALSE(fs::exists(game.dir.path() / "ORIGDOOM.DAT")) << "no backup was made";
    EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), before);
  }
}

}  // namespace
