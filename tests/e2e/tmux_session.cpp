// SPDX-License-Identifier: GPL-2.0-or-later
#include "tmux_session.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "whole_file.h"

// Runs one command in a private tmux server and lets a test press keys, read the screen and learn
// how the command ended. Screen reads and key presses each spawn a tmux client and collect its
// output through a pipe, while the exit code and terminal modes come from files that the pane's
// shell writes into a scratch directory. Start has to come first, since the other calls address
// the session it creates. Nothing here is notified of changes, so the waits poll until their
// deadline.
extern char** environ;

namespace e2e {

using testing_support::ReadText;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
// The "=" makes tmux match the session name exactly rather than by prefix; the colon ends the
// name, leaving the window and pane at the current ones.
constexpr const char* kTarget = "=e2e:";

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and reopens: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string TrimLines(const std::string& text) {
  std::stringstream in(text), out;
  std::string line;
  while (std::getline(in, line)) {
    // On a line of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  }
  return out.str();
}

}  // namespace

// Gives the standard output of a program found through PATH; its standard error is not captured.
// The parent closes its write end before reading, or the read would never see the end of the
// output. Reading finishes before waitpid, because a child blocked on a full pipe would never
// exit.
std::string RunAndRead(const std::vector<std::string>& args, int* status) {
  int out[2];
  if (::pipe(out) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, got);
  }
  ::close(out[0]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << args[0];
    return {};
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  // A child ended by a signal has no exit code and is reported as -1.
  if (status) *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return output;
}

TmuxSession::TmuxSession() {
  // The process id separates test programs running at once, and the counter separates sessions
  // within one, so no two share a socket or directory.
  static std::atomic<int> counter{0};
  socket_ = "kelvane-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  scratch_ = std::filesystem::temp_directory_path() / socket_;
  std::filesystem::create_directories(scratch_);
}

// The server goes first, as the pane's shell may still be writing into the directory. The
// error_code overload keeps a failed removal from throwing out of the destructor.
TmuxSession::~TmuxSession() {
  int status = 0;
  RunAndRead({"tmux", "-L", socket_, "kill-server"}, &status);
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
}

// The empty configuration keeps the user's tmux settings from changing keys or display. The exit
// status is dropped, so a failed command shows only through its output.
std::string TmuxSession::Tmux(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
  all.insert(all.end(), args.begin(), args.end());
  return RunAndRead(all);
}

void TmuxSession::Start(const std::vector<std::string>& command, const std::filesystem::path& cwd,
                        const std::vector<std::string>& env, int columns, int rows) {
  // The command's variables go through env(1): tmux does not pass every variable given to it
  // with -e (PATH keeps the server's value).
  std::string program = "env";
  for (const auto& v : env) {
    if (v.rfind("TERM=", 0) != 0) program += " " + ShellQuote(v);
  }
  for (const auto& word : command) program += " " + ShellQuote(word);
  const std::string scratch = ShellQuote(scratch_.string());
  // The pane's shell records the modes and the exit code, then keeps the pane open. It catches
  // the keyboard's signals (a handler, not an ignore, which the command would inherit) so that
  // a Ctrl-C ends only the command.
  const std::string script = "trap : INT QUIT; stty -g > " + scratch + "/before; " + program +
                             "; echo $? > " + scratch + "/exit.tmp; stty -g > " + scratch +
                             "/after; mv " + scratch + "/exit.tmp " + scratch +
                             "/exit; exec sleep 100000";
  // A TERM of the test's choosing is tmux's terminal type for the pane, which tmux sets itself.
  std::vector<std::string> args = {"start-server", ";"};
  // A lone ";" argument separates tmux commands, so the terminal type is set in the same call
  // before new-session creates the pane that uses it.
  for (const auto& v : env) {
    if (v.rfind("TERM=", 0) == 0) {
      args.insert(args.end(), {"set-option", "-g", "default-terminal", v.substr(5), ";"});
    }
  }
  args.insert(args.end(), {"new-session", "-d", "-s", "e2e", "-x", std::to_string(columns), "-y",
                           std::to_string(rows), "-c", cwd.string()});
  std::vector<std::string> vars = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "SDL_AUDIODRIVER=dummy"};
  vars.insert(vars.end(), env.begin(), env.end());
  for (const auto& v : vars) {
    args.push_back("-e");
    args.push_back(v);
  }
  // The script is quoted a second time because tmux hands this string to a shell, which removes
  // one layer before /bin/sh reads the inner quotes.
  args.push_back("/bin/sh -c " + ShellQuote(script));
  Tmux(args);
}

std::string TmuxSession::Screen() { return TrimLines(Tmux({"capture-pane", "-p", "-t", kTarget})); }

std::string TmuxSession::ScreenWithColours() {
  return Tmux({"capture-pane", "-p", "-e", "-t", kTarget});
}

// Rows count from 1; a row past the end gives an empty string.
std::string TmuxSession::Row(int row) {
  std::stringstream in(Screen());
  std::string line;
  for (int i = 1; i <= row; ++i) {
    if (!std::getline(in, line)) return {};
  }
  return line;
}

std::string TmuxSession::Format(const std::string& format) {
  std::string value = Tmux({"display-message", "-p", "-t", kTarget, format});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// The screen is read before the deadline is checked, so even a zero timeout looks once. Text
// already showing matches at once. Trimmed lines let the text span rows, as in "k=12\nk=90".
testing::AssertionResult TmuxSession::WaitFor(const std::string& text,
                                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string screen;
  for (;;) {
    screen = Screen();
    if (screen.find(text) != std::string::npos) return testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  return testing::AssertionFailure() << "\"" << text << "\" did not appear; the screen:\n"
                                     << screen;
}

// Succeeds at once if the text has not appeared yet, so wait for it to show first.
testing::AssertionResult TmuxSession::WaitForGone(const std::string& text,
                                                  std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string screen;
  for (;;) {
    screen = Screen();
    if (screen.find(text) == std::string::npos) return testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  return testing::AssertionFailure() << "\"" << text << "\" stayed; the screen:\n" << screen;
}

// tmux reads each entry as a key name where it knows one, such as "Enter" or "C-c".
void TmuxSession::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", kTarget};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

// With -l the text is sent literally, so a word that is also a key name is typed out.
void TmuxSession::Type(const std::string& text) { Tmux({"send-keys", "-t", kTarget, "-l", text}); }

// The shell renames exit.tmp to exit as its last step, so once the name exists the code is
// complete and the later modes are recorded. A command killed by signal 9 gives 128 + 9 = 137.
std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(scratch_ / "exit")) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(kPoll);
  }
  return std::stoi(ReadText(scratch_ / "exit"));
}

std::string TmuxSession::ModesBefore() { return ReadText(scratch_ / "before"); }
// Meaningful only after WaitForExit has returned a code.
std::string TmuxSession::ModesAfter() { return ReadText(scratch_ / "after"); }

// Columns count from 1, one per UTF-8 code point. For "║ABC║" and column 2, the loop skips the
// three bytes of "║" and returns "ABC║"; a column past the end gives an empty string.
std::string FromColumn(const std::string& row, std::size_t column) {
  std::size_t at = 0;
  for (std::size_t skipped = 1; skipped < column && at < row.size(); ++skipped) {
    // Steps over the lead byte, then over continuation bytes, whose top two bits are 10.
    do ++at;
    while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80);
  }
  return row.substr(at);
}

}  // namespace e2e
