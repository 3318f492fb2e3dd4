// SPDX-License-Identifier: GPL-2.0-or-later
// The crash-state explorer: given the files of a directory before a run and the log of the
// run's write-side calls (fault_inject --log, call_log.h), it builds the states a power cut can
// leave the directory in, writes each into a scratch directory and hands it to a checker.
//
// The model of the disk (conservative, and finite so that it can be enumerated):
// - A file's data (its writes and length changes) is durable only once an fsync or fdatasync
//   of that file (or a sync) has returned; before, each of its unsynced operations may or may
//   not have reached the disk, independently of the order they were made in.
// - A write is atomic only inside one 512-byte sector: a write over several sectors can reach
//   the disk with any of them missing. A write past the end may leave the file longer with
//   zeros where its bytes did not arrive.
// - A name's creation, rename, link or unlink is durable only once an fsync of the directory
//   (or a sync) has returned; until then it may be undone, the later ones first.
// - Nothing else is lost: every operation that was made durable stays.
// What is enumerated, at every crash point (just before each fsync, fdatasync or sync returns,
// and at the end of the log), with P the unsynced operations of each file and D those of the
// directory:
//   every operation applied; none; for each file, each prefix of its P (with the other files
//   and the directory all applied, and all not applied); each single operation of P left out;
//   each write of P torn (only the first k or the last k of its sectors, k = 1..n-1 for n <= 8
//   sectors, else k in {1, 2, n/2, n-2, n-1}; or, for a write past the end, the length grown
//   and the bytes zero), after the writes before it and before the ones after it, and with all
//   the others applied; each prefix of D (with all data, and with none); each single
//   operation of D left out.
// A state that applies the same operations, whole or torn the same way, as one already checked
// (and comes, as that one, before or after the run's last call) is not checked again. Only the
// directory's own files are modelled, not its subdirectories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace crash_states {

struct initial_file {
  std::uint64_t inode = 0;
  std::vector<std::uint8_t> bytes;
};

// The directory's regular files as a run starts on them.
struct directory {
  std::filesystem::path path;  // absolute, without symbolic links
  std::uint64_t inode = 0;
  std::map<std::string, initial_file> files;
};
directory snapshot(const std::filesystem::path& dir);

// One logged call, with names relative to the directory.
struct operation {
  enum class kind {
    create,
    truncate_on_open,
    write,
    truncate,
    fsync,
    rename,
    exchange,
    link,
    unlink,
    sync
  };
  kind what;
  std::uint64_t inode = 0;   // create, truncate_on_open, write, truncate, fsync
  std::uint64_t offset = 0;  // write: where; truncate: the new length
  std::vector<std::uint8_t> bytes;
  std::string name, other_name;  // create, rename (from, to), exchange, link (from, to), unlink
};
// The calls of the log that concern the directory, in order. Throws std::runtime_error for a
// line it cannot read or a call it cannot model (unsupported, or a file moved in from
// elsewhere).
std::vector<operation> read_log(const std::filesystem::path& log, const directory& dir);

struct state {
  std::string description;  // which crash point, which operations were lost or torn
  // The power cut came after the run's last call returned: what the run made durable must be
  // there.
  bool at_end = false;
  std::filesystem::path dir;  // the scratch directory holding the files
  std::map<std::string, std::vector<std::uint8_t>> files;
};
// Returns "" when the state is acceptable, else what is wrong with it.
using checker = std::function<std::string(const state&)>;

struct violation {
  std::string state;
  std::string problem;
};
struct result {
  std::size_t crash_points = 0;
  std::size_t states = 0;  // distinct states checked
  std::vector<violation> violations;
};
// The checker may change the scratch directory's files (run a recovery on them, say): each
// state is laid out anew from what the directory holds.
result explore(const directory& initial, const std::vector<operation>& operations,
               const checker& check);

// A run recorded under fault_inject --log: the directory before it, its operations, and how it
// ended. The program runs with `cwd` as its working directory (default: `dir`), standard input
// from /dev/null; `inject` are more options for fault_inject (a kill at some call, say).
struct recording {
  directory initial;
  std::vector<operation> operations;
  int status = -1;  // fault_inject's: the program's exit code, or 128 + signal
  std::string out, err;
};
recording record(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                 const std::vector<std::string>& inject = {},
                 const std::filesystem::path& cwd = {});

// A short text of the operations, one a line, for a test's failure message.
std::string describe(const std::vector<operation>& operations);

}  // namespace crash_states
