// SPDX-License-Identifier: GPL-2.0-or-later
#include "kelvane_harness.h"

namespace kelvane_test {

// Sets up a game directory, runs the program on it and checks the painted screen. WriteGame puts a
// built WAD and, if asked, a small ORIGDOOM.DAT either on the real disk or on a memory disk, and
// Program then starts the editor on the matching kind of services. The directory must be written
// before the program's start-up looks for its WAD.
std::string WadFileName(WadKind kind) {
  return kind == WadKind::kCommercial ? "DOOM.WAD" : "DOOM1.WAD";
}

void WriteGame(const std::filesystem::path& dir, WadKind kind, std::string name, bool backup) {
  wadtools::WriteFileBytes(dir / (name.empty() ? WadFileName(kind) : name), GameWad(kind).bytes);
  if (backup) MakeFile(dir / "ORIGDOOM.DAT", 16);
}

// The name is joined straight onto game.dir(), which therefore has to end in a slash.
void WriteGame(GameDisk& game, WadKind kind, std::string name, bool backup) {
  game.WriteFile(game.dir() + (name.empty() ? WadFileName(kind) : name), GameWad(kind).bytes);
  if (backup) MakeFile(game, game.dir() + "ORIGDOOM.DAT", 16);
}

// One disk serves as both files and directories. Program keeps only references to it, so the disk
// must outlive the Program.
Program::Program(MemoryDisk& disk, std::vector<std::string> args)
    : files(disk), dirs(disk), k({files, dirs, screen, keys, clock, ports}, std::move(args)) {}

// The owning pointers are declared before the references and k, so the services exist when they
// are bound and are destroyed after k. program_dir needs its trailing slash, as "kelvane" is
// appended directly.
Program::Program(const std::string& program_dir, std::vector<std::string> args)
    : real_files_(std::make_unique<platform::PosixFiles>()),
      real_dirs_(std::make_unique<testing_support::TestDirectories>(program_dir + "kelvane")),
      files(*real_files_),
      dirs(*real_dirs_),
      k({files, dirs, screen, keys, clock, ports}, std::move(args)) {}

// Running out of keys is the expected way out: a normal return from Run, or another exception,
// fails the test, which still goes on to its later checks.
void Program::RunUntilKeysRunOut() { EXPECT_THROW(k.Run(), testing_support::KeysExhausted); }

testing::AssertionResult Painted(const platform::TextScreen& screen, int column, int row,
                                 std::string_view text, int fg, int bg) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    const platform::Cell& cell = screen.At(c, row);
    // The cast matters for characters above 127 such as \xAF, which would be negative where char
    // is signed and never equal the cell's byte.
    if (cell.Char != static_cast<std::uint8_t>(text[i]) || cell.Fg != fg || cell.Bg != bg) {
      return testing::AssertionFailure()
             << "at " << c << "," << row << ": char " << int{cell.Char} << " fg " << int{cell.Fg}
             << " bg " << int{cell.Bg} << ", wanted char "
             << int{static_cast<std::uint8_t>(text[i])} << " fg " << fg << " bg " << bg
             << " (row reads \"" << screen.RowText(row) << "\")";
    }
  }
  return testing::AssertionSuccess();
}

void MakeFile(const std::filesystem::path& path, std::size_t size) {
  wadtools::WriteFileBytes(path, wadtools::Bytes(size, 0x41));
}

void MakeFile(MemoryDisk& disk, const std::filesystem::path& path, std::size_t size) {
  disk.WriteFile(path.string(), wadtools::Bytes(size, 0x41));
}

}  // namespace kelvane_test
