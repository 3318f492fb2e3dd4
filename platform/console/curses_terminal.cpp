// SPDX-License-Identifier: GPL-2.0-or-later
#include "curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <new>
#include <stdexcept>

#include "cp437.h"
#include "dos_error.h"
#include "key_map.h"
#include "screen_dump.h"
#include "terminal_colors.h"

namespace platform {

namespace {

constexpr int kEscapeDelayMs = 25;  // Esc alone must not wait for a sequence that never comes
constexpr int kSoftwareFault = 70;
constexpr const char* kUnusableTerminal = "Cannot use this terminal for the full screen.";
constexpr std::array<int, 4> kFatalSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the signal handler needs to put the terminal back without calling into curses: the
// terminal modes from before the start and the capability strings that leave full-screen mode.
struct RestoreState {
  volatile sig_atomic_t active = 0;
  bool have_modes = false;
  termios modes{};
  char leave[256] = {};
  std::size_t leave_length = 0;
  const TextScreen* screen = nullptr;
  bool utf8 = false;
};
RestoreState g_restore;

void AppendCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  const std::size_t length = std::strlen(value);
  if (g_restore.leave_length + length > sizeof g_restore.leave) return;
  std::memcpy(g_restore.leave + g_restore.leave_length, value, length);
  g_restore.leave_length += length;
}

void OnFatalSignal(int signal_number) {
  if (g_restore.active) {
    g_restore.active = 0;
    ssize_t ignored = ::write(STDOUT_FILENO, g_restore.leave, g_restore.leave_length);
    (void)ignored;  // nothing more can be done for a terminal that refuses the bytes
    if (g_restore.have_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.modes);
    DumpScreen(*g_restore.screen, g_restore.utf8, STDOUT_FILENO);
  }
  // The handler was installed with SA_RESETHAND: the signal, raised again, takes its default
  // action as soon as the handler returns.
  ::raise(signal_number);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int s : kFatalSignals) sigaddset(&action.sa_mask, s);
  for (const int s : kFatalSignals) {
    struct sigaction old {};
    ::sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // ignored by whoever started us: keep it so
    ::sigaction(s, &action, nullptr);
  }
}

// Blocks the fatal signals while the terminal is restored in the ordinary way, so the handler
// never runs half-way through endwin.
class FatalSignalsBlocked {
 public:
  FatalSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kFatalSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~FatalSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  FatalSignalsBlocked(const FatalSignalsBlocked&) = delete;
  FatalSignalsBlocked& operator=(const FatalSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// The open curses screen; ending it (also by an exception) restores the terminal.
class CursesSession {
 public:
  CursesSession(const TextScreen& screen, bool utf8) {
    g_restore.have_modes = ::tcgetattr(STDIN_FILENO, &g_restore.modes) == 0;
    InstallSignalHandlers();
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return;
    g_restore.leave_length = 0;
    AppendCapability("sgr0");
    AppendCapability("cnorm");
    AppendCapability("rmkx");
    AppendCapability("rmcup");
    g_restore.screen = &screen;
    g_restore.utf8 = utf8;
    g_restore.active = 1;
  }
  ~CursesSession() { End(); }
  CursesSession(const CursesSession&) = delete;
  CursesSession& operator=(const CursesSession&) = delete;

  bool Opened() const { return screen_ != nullptr; }

  void End() {
    if (screen_ == nullptr) return;
    FatalSignalsBlocked blocked;
    g_restore.active = 0;
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }

 private:
  SCREEN* screen_ = nullptr;
};

// The keyboard and clock of the terminal, and the renderer of the virtual screen.
class CursesTerminal final : public Keyboard, public Clock {
 public:
  CursesTerminal(const TextScreen& screen, bool utf8) : screen_(screen), utf8_(utf8) {
    cbreak();  // Ctrl-C still interrupts, as it breaks a DOS program
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(kEscapeDelayMs);
    curs_set(1);
    if (has_colors()) start_color();
    depth_ = ColorDepthOf(has_colors(), COLORS, COLOR_PAIRS);
    if (depth_ != ColorDepth::kNone) {
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      for (int fg = 0; fg < PairedForegrounds(depth_); ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
          const short pair = LookOf(fg, bg, depth_).pair;
          if (pair != 0) {
            init_pair(pair, static_cast<short>(CursesColor(fg)),
                      static_cast<short>(CursesColor(bg)));
          }
        }
      }
    }
  }

  std::uint8_t ReadKey() override {
    Present();
    while (pending_.empty()) Take();
    const std::uint8_t key = pending_.front();
    pending_.pop_front();
    return key;
  }

  // Blocks in the terminal's read, as ReadKey does: nothing wakes the program while it waits.
  void WaitForKey() override {
    Present();
    while (pending_.empty()) Take();
  }

  void Delay(int milliseconds) override {
    Present();
    if (milliseconds <= 0) return;
    timespec wake{};
    ::clock_gettime(CLOCK_MONOTONIC, &wake);
    wake.tv_sec += milliseconds / 1000;
    wake.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000L;
    if (wake.tv_nsec >= 1'000'000'000L) {
      wake.tv_sec += 1;
      wake.tv_nsec -= 1'000'000'000L;
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
  }

  // Shows the virtual screen when it or its cursor changed since the last time.
  void Present() {
    const bool cursor_moved = screen_.WhereX() != shown_column_ || screen_.WhereY() != shown_row_;
    if (painted_ && screen_.Generation() == shown_generation_ && !cursor_moved) return;
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        const Cell& cell = screen_.At(column, row);
        Cell& shown =
            shown_[static_cast<std::size_t>((row - 1) * TextScreen::kColumns + column - 1)];
        if (painted_ && shown == cell) continue;
        Draw(column, row, cell);
        shown = cell;
      }
    }
    painted_ = true;
    shown_generation_ = screen_.Generation();
    shown_column_ = screen_.WhereX();
    shown_row_ = screen_.WhereY();
    wmove(stdscr, shown_row_ - 1, shown_column_ - 1);
    wnoutrefresh(stdscr);
    doupdate();
  }

 private:
  void Draw(int column, int row, const Cell& cell) {
    const CellLook look = LookOf(cell.Fg, cell.Bg, depth_);
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.reverse) attrs |= A_REVERSE;
    if (utf8_) {
      const wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.Char)), L'\0'};
      cchar_t glyph;
      setcchar(&glyph, text, attrs, look.pair, nullptr);
      // Writing the terminal's last cell reports an error although the cell is drawn.
      mvwadd_wch(stdscr, row - 1, column - 1, &glyph);
    } else {
      const char acs = Cp437AcsLetter(cell.Char);
      const chtype glyph =
          acs != 0 ? NCURSES_ACS(acs)
                   : static_cast<chtype>(static_cast<unsigned char>(Cp437ToAscii(cell.Char)));
      mvwaddch(stdscr, row - 1, column - 1, glyph | attrs | COLOR_PAIR(look.pair));
    }
  }

  // Blocks in the terminal's read until at least one PC character came.
  void Take() {
    nodelay(stdscr, FALSE);
    for (;;) {
      wint_t key = 0;
      const int kind = wget_wch(stdscr, &key);
      if (kind == ERR) {
        if (errno == EINTR) continue;
        throw std::runtime_error("the terminal's input has ended");
      }
      if (kind == KEY_CODE_YES && key == KEY_RESIZE) {
        clearok(curscr, TRUE);
        painted_ = false;
        Present();
        continue;
      }
      std::string keys = DosKeys(static_cast<std::uint32_t>(key), kind == KEY_CODE_YES);
      if (keys == "\x1b") keys = AltOrEscape();
      for (const char c : keys) pending_.push_back(static_cast<std::uint8_t>(c));
      if (!pending_.empty()) return;
    }
  }

  // An Esc that the terminal sent together with another key is Alt with that key: a letter or
  // digit becomes its PC extended key, any other key is dropped with it. An Esc on its own is 27.
  std::string AltOrEscape() {
    nodelay(stdscr, TRUE);
    wint_t next = 0;
    const int kind = wget_wch(stdscr, &next);
    if (kind == ERR) return "\x1b";
    if (kind == KEY_CODE_YES) return {};
    return DosAltKeys(static_cast<std::uint32_t>(next));
  }

  const TextScreen& screen_;
  bool utf8_;
  ColorDepth depth_ = ColorDepth::kNone;
  std::array<Cell, TextScreen::kColumns * TextScreen::kRows> shown_{};
  bool painted_ = false;
  std::uint64_t shown_generation_ = 0;
  int shown_column_ = 0;
  int shown_row_ = 0;
  std::deque<std::uint8_t> pending_;
};

// Whether the terminal that TERM names is known and can place the cursor, looked up before
// curses starts so that an unusable terminal is refused before anything is sent to it (and
// without the memory that a failed newterm never gives back).
bool TerminalCanPlaceTheCursor() {
  int status = 0;  // given, so that a failure is reported here instead of ending the process
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return false;
  const char* cup = tigetstr("cup");
  const bool can = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return can;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

int RunInTerminal(TextScreen& screen, const std::function<int(Keyboard&, Clock&)>& program) {
  std::setlocale(LC_ALL, "");
  const bool utf8 = LocaleIsUtf8();
  // Keys are read from standard input; without a terminal there, no key could ever come.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "This program needs a terminal for its input and output.\n");
    return 1;
  }
  // A terminal that cannot place the cursor (TERM=dumb) would show the screen as one line.
  if (!TerminalCanPlaceTheCursor()) {
    std::fprintf(stderr, "%s\n", kUnusableTerminal);
    return 1;
  }
  CursesSession session(screen, utf8);
  if (!session.Opened()) {
    std::fprintf(stderr, "%s\n", kUnusableTerminal);
    return 1;
  }
  if (COLS < TextScreen::kColumns || LINES < TextScreen::kRows) {
    const int width = COLS, height = LINES;
    session.End();
    std::fprintf(stderr,
                 "This program needs a terminal of at least %dx%d characters; this one is %dx%d.\n",
                 TextScreen::kColumns, TextScreen::kRows, width, height);
    return 1;
  }

  int exit_code = 0;
  int runtime_error = 0;
  std::string fault;
  try {
    CursesTerminal terminal(screen, utf8);
    exit_code = program(terminal, terminal);
  } catch (const RuntimeError& error) {
    runtime_error = error.Code();
  } catch (const std::bad_alloc&) {
    runtime_error = kOutOfMemory;
  } catch (const std::exception& error) {
    fault = error.what();
  }
  session.End();
  std::fflush(stdout);
  DumpScreen(screen, utf8, STDOUT_FILENO);
  if (runtime_error != 0) {
    std::printf("Runtime error %d\n", runtime_error);
    return runtime_error;
  }
  if (!fault.empty()) {
    std::fprintf(stderr, "Fatal error: %s\n", fault.c_str());
    return kSoftwareFault;
  }
  return exit_code;
}

}  // namespace platform
