// SPDX-License-Identifier: GPL-2.0-or-later
#include "crash_states.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include "temp_dir.h"
#include "whole_file.h"

namespace crash_states {
namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::ReadText;

namespace {

// Torn writes are cut at multiples of this many bytes in the file, so a write that lies inside one
// sector arrives whole or not at all.
constexpr std::uint64_t kSector = 512;
constexpr unsigned kRenameExchange = 2;  // renameat2's RENAME_EXCHANGE

// Turns each percent sign followed by two hex digits into that byte, so "a%20b" becomes "a b". The
// log's fields are split at white space, so a path with a space can only arrive in this form. A
// percent sign with fewer than two characters after it is kept as it stands.
std::string decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::uint8_t> from_hex(const std::string& hex) {
  // Two digits make one byte ("0aff" gives 10 and 255), so an odd count means a damaged line, and
  // the run stops rather than model wrong contents.
  if (hex.size() % 2 != 0) throw std::runtime_error("odd hex length in the log");
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return out;
}

// The name inside `dir` that `path` gives, or nullopt when it lies elsewhere.
std::optional<std::string> name_in(const directory& dir, const std::string& path) {
  // Decoding comes before normalising, so that escaped characters count as part of the path. The
  // comparison with dir.path is by text alone, which is why snapshot stores the canonical path; a
  // relative path yields nullopt.
  const fs::path p = fs::path(decoded(path)).lexically_normal();
  if (!p.has_filename() || p.parent_path() != dir.path) return std::nullopt;
  return p.filename().string();
}

// ---- The disk model -------------------------------------------------------------------------

// How one file's unsynced operations reach the disk in a state.
struct file_choice {
  // With torn_after_prefix the operations before k arrive whole, k arrives torn and the later ones
  // are lost. With torn_among_all everything but k arrives whole.
  enum class how { all, none, prefix, omit, torn_after_prefix, torn_among_all } mode = how::all;
  std::size_t k = 0;  // prefix: how many; omit, torn_*: which
  // With grown_zero none of the write's data arrives but the file already has its new length, so
  // the added bytes read as zero.
  enum class tear { first, last, grown_zero } cut = tear::first;
  std::size_t sectors = 0;  // first, last: how many sectors arrive
};

// The same choice for the directory's unsynced name operations. They have no torn form: each takes
// effect whole or not at all.
struct dir_choice {
  enum class how { all, none, prefix, omit } mode = how::all;
  std::size_t k = 0;
};

// One file, known by its index in the explorer's files_ and not by its name, so it outlives
// renames and can have several names. Applying every pending operation to `durable` in order gives
// `current`. durable_version is 0 for the starting contents, then the number of the sync that last
// changed them.
struct file_model {
  std::vector<std::uint8_t> durable;
  std::size_t durable_version = 0;
  std::vector<std::size_t> pending;   // indices of operations
  std::vector<std::uint8_t> current;  // every operation applied: for a write's "past the end"
  std::string name;                   // the last name it had, for the descriptions
};

// A write's sectors: [begin, end) offsets inside the write, cut at the disk's sector borders.
std::vector<std::pair<std::uint64_t, std::uint64_t>> sectors_of(std::uint64_t offset,
                                                                std::uint64_t size) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  std::uint64_t at = 0;
  while (at < size) {
    // The border is counted from the start of the file, not of the write. A write of 600 bytes at
    // offset 500 gives [0, 12), [12, 524) and [524, 600): three sectors although it is little
    // longer than one.
    const std::uint64_t border = (offset + at) / kSector * kSector + kSector;
    const std::uint64_t end = std::min(size, border - offset);
    out.emplace_back(at, end);
    at = end;
  }
  return out;
}

// The numbers of arriving sectors worth trying for a torn write. Up to 8 sectors that is each
// count from 1 to one less than all; beyond that five samples keep the number of states small, so
// 100 sectors give 1, 2, 50, 98 and 99. A single sector gives none, since it cannot tear.
std::vector<std::size_t> tear_counts(std::size_t sectors) {
  std::vector<std::size_t> ks;
  if (sectors <= 8) {
    for (std::size_t k = 1; k < sectors; ++k) ks.push_back(k);
  } else {
    ks = {1, 2, sectors / 2, sectors - 2, sectors - 1};
  }
  return ks;
}

void apply(std::vector<std::uint8_t>& bytes, const operation& op) {
  switch (op.what) {
    case operation::kind::write:
      // Only growth is handled here, because a write inside the file must not shorten it. When the
      // offset lies past the end, resize fills the gap with zeros, as a hole in a file reads.
      if (bytes.size() < op.offset + op.bytes.size()) bytes.resize(op.offset + op.bytes.size());
      std::copy(op.bytes.begin(), op.bytes.end(), bytes.begin() + static_cast<long>(op.offset));
      break;
    case operation::kind::truncate:
      // The new length travels in `offset`. It may also be longer than the file, and the added
      // bytes are then zero.
      bytes.resize(op.offset);
      break;
    case operation::kind::truncate_on_open:
      bytes.clear();
      break;
    default:
      break;
  }
}

// Applies only some sectors of a write. For 1,536 bytes written at 0 into an empty file, the first
// one arriving leaves 512 bytes, the last one arriving leaves 1,536 bytes with 1,024 zeros in
// front, and grown_zero leaves 1,536 zeros. Over old data, the missing sectors keep the old bytes.
void apply_torn(std::vector<std::uint8_t>& bytes, const operation& op, const file_choice& c) {
  const auto sectors = sectors_of(op.offset, op.bytes.size());
  std::size_t from = 0, to = 0;  // the sectors that arrive
  std::uint64_t length = std::max<std::uint64_t>(bytes.size(), op.offset + op.bytes.size());
  if (c.cut == file_choice::tear::first) {
    to = c.sectors;
    // The file ends no later than the last sector that arrived, unless it was longer before. The
    // index needs at least one arriving sector, which tear_counts ensures by starting at 1.
    length = std::max<std::uint64_t>(bytes.size(), op.offset + sectors[to - 1].second);
  } else if (c.cut == file_choice::tear::last) {
    from = sectors.size() - c.sectors;
    to = sectors.size();
  }
  bytes.resize(length);
  for (std::size_t s = from; s < to; ++s)
    std::copy(op.bytes.begin() + static_cast<long>(sectors[s].first),
              op.bytes.begin() + static_cast<long>(sectors[s].second),
              bytes.begin() + static_cast<long>(op.offset + sectors[s].first));
}

// Whether the pending operation at position i is applied whole under the choice (torn ones
// are handled by the caller).
bool applied(const file_choice& c, std::size_t i) {
  using how = file_choice::how;
  switch (c.mode) {
    case how::all:
      return true;
    case how::none:
      return false;
    case how::prefix:
      // k itself is not included, so a prefix of 0 equals none.
      return i < c.k;
    case how::omit:
      return i != c.k;
    case how::torn_after_prefix:
      return i < c.k;
    case how::torn_among_all:
      return i != c.k;
  }
  return false;
}

// Callers ask this before applied(), which answers false for the torn operation in both torn modes
// and would make it count as lost.
bool torn(const file_choice& c, std::size_t i) {
  return (c.mode == file_choice::how::torn_after_prefix ||
          c.mode == file_choice::how::torn_among_all) &&
         i == c.k;
}

bool dir_applied(const dir_choice& c, std::size_t i) {
  switch (c.mode) {
    case dir_choice::how::all:
      return true;
    case dir_choice::how::none:
      return false;
    case dir_choice::how::prefix:
      return i < c.k;
    case dir_choice::how::omit:
      // One lost name operation among later ones that arrived stands for a disk that writes
      // directory changes out of order.
      return i != c.k;
  }
  return false;
}

// Applies the name operation number `index`; `created_id` gives the file each create made.
void apply_name(std::map<std::string, std::size_t>& names, const std::vector<operation>& ops,
                std::size_t index, const std::map<std::size_t, std::size_t>& created_id) {
  const operation& op = ops[index];
  using kind = operation::kind;
  // A state may leave out the create or rename that made this name. An operation whose source name
  // is missing is then passed over, not treated as an error.
  auto found = names.find(op.name);
  switch (op.what) {
    case kind::create:
      names[op.name] = created_id.at(index);
      break;
    case kind::rename:
      if (found != names.end() && op.name != op.other_name) {
        // The id is copied first because erase invalidates the iterator. Assigning to the target
        // name then replaces whatever file had it, as rename does.
        const std::size_t id = found->second;
        names.erase(found);
        names[op.other_name] = id;
      }
      break;
    case kind::exchange: {
      auto other = names.find(op.other_name);
      if (found != names.end() && other != names.end()) std::swap(found->second, other->second);
      break;
    }
    case kind::link:
      // Both names now lead to the same file id, so later writes show under either one.
      if (found != names.end()) names[op.other_name] = found->second;
      break;
    case kind::unlink:
      if (found != names.end()) names.erase(found);
      break;
    default:
      break;
  }
}

std::string describe_op(const operation& op, std::size_t index) {
  using kind = operation::kind;
  std::ostringstream out;
  // Numbers count from 1, so they agree with the versions that sync_file gets and with the list
  // that describe prints.
  out << "#" << index + 1 << " ";
  switch (op.what) {
    case kind::create:
      out << "create " << op.name;
      break;
    case kind::truncate_on_open:
      out << "open with O_TRUNC (inode " << op.inode << ")";
      break;
    case kind::write:
      out << "write " << op.bytes.size() << " bytes at " << op.offset << " (inode " << op.inode
          << ")";
      break;
    case kind::truncate:
      out << "truncate to " << op.offset << " (inode " << op.inode << ")";
      break;
    case kind::fsync:
      out << "fsync (inode " << op.inode << ")";
      break;
    case kind::rename:
      out << "rename " << op.name << " to " << op.other_name;
      break;
    case kind::exchange:
      out << "exchange " << op.name << " and " << op.other_name;
      break;
    case kind::link:
      out << "link " << op.name << " as " << op.other_name;
      break;
    case kind::unlink:
      out << "unlink " << op.name;
      break;
    case kind::sync:
      out << "sync";
      break;
  }
  return out.str();
}

// Writes the states into one scratch directory. Each file is compared with what the directory
// holds now (a checker may have changed it) and only the blocks that differ are written.
class scratch {
 public:
  const fs::path& path() const { return dir_.path(); }

  void lay_out(const std::map<std::string, std::vector<std::uint8_t>>& files) {
    // Whatever the state does not name goes first, including files or directories that a checker
    // left behind, so that one state cannot influence the next.
    for (const auto& entry : fs::directory_iterator(path()))
      if (!files.count(entry.path().filename().string())) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : files) put(path() / name, bytes);
  }

 private:
  void put(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kBlock = 4096;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    // The buffer is a member so that its memory is used again from file to file. If fstat failed,
    // it is emptied and `ok` keeps the rest from running.
    on_disk_.resize(ok ? static_cast<std::size_t>(info.st_size) : 0);
    ok = ok &&
         pread(fd, on_disk_.data(), on_disk_.size(), 0) == static_cast<ssize_t>(on_disk_.size());
    for (std::size_t at = 0; ok && at < bytes.size(); at += kBlock) {
      const std::size_t n = std::min(kBlock, bytes.size() - at);
      // A block is skipped only if it lies wholly within the file on disk and is equal. With 5,000
      // bytes on disk and 6,000 wanted, the block at 0 is compared, while the one at 4,096 reaches
      // past the end and is written at once.
      if (at + n <= on_disk_.size() && std::equal(bytes.begin() + static_cast<long>(at),
                                                  bytes.begin() + static_cast<long>(at + n),
                                                  on_disk_.begin() + static_cast<long>(at)))
        continue;
      ok = pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    }
    // This cuts off the tail of a file that was longer before, which the block loop does not
    // touch.
    if (ok && on_disk_.size() != bytes.size())
      ok = ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path.string());
  }

  testing_support::TempDir dir_{"crash_states"};
  std::vector<std::uint8_t> on_disk_;
};

// Replays the operations in order and, just before each sync takes effect and once at the end,
// builds the states a crash could leave and hands them to the checker. It keeps references to the
// operations and the checker, so both must outlive it.
class explorer {
 public:
  explorer(const directory& initial, const std::vector<operation>& ops, const checker& check)
      : ops_(ops), check_(check) {
    for (const auto& [name, file] : initial.files) {
      const std::size_t id = files_.size();
      // At the start the durable and the current contents are the same and nothing is pending. The
      // id taken above is the index of this new element, so files_ must only ever grow.
      files_.push_back({file.bytes, 0, {}, file.bytes, name});
      durable_names_[name] = id;
      inode_id_[file.inode] = id;
    }
    dir_inode_ = initial.inode;
  }

  result run() {
    for (std::size_t i = 0; i < ops_.size(); ++i) step(i);
    // The flag goes into both the state and its key, so a state already seen during the run is
    // checked again under the stricter demands after it.
    at_end_ = true;
    crash_point("after the last call");
    return result_;
  }

 private:
  using kind = operation::kind;

  std::optional<std::size_t> id_of(std::uint64_t inode) const {
    auto found = inode_id_.find(inode);
    if (found == inode_id_.end()) return std::nullopt;
    return found->second;
  }

  void step(std::size_t i) {
    const operation& op = ops_[i];
    switch (op.what) {
      case kind::create: {
        const std::size_t id = files_.size();
        files_.push_back({{}, 0, {}, {}, op.name});
        // A file system may give a deleted file's inode number to a new one. Later writes must
        // then go to the new model, so an older entry is overwritten.
        inode_id_[op.inode] = id;
        created_id_[i] = id;
        // The file's contents and its name are tracked apart: until the directory is synced, a
        // state may hold the data without any name for it.
        pending_names_.push_back(i);
        break;
      }
      case kind::truncate_on_open:
      case kind::write:
      case kind::truncate:
        if (auto id = id_of(op.inode)) {
          file_model& f = files_[*id];
          // This must be worked out before apply, which grows `current`; afterwards no write would
          // seem to pass the end. It decides whether the state with a grown length but no data is
          // tried.
          extends_[i] = op.what == kind::write && op.offset + op.bytes.size() > f.current.size();
          apply(f.current, op);
          f.pending.push_back(i);
        }
        break;
      case kind::fsync:
        // The states are taken before the sync counts, while everything it would make durable can
        // still be lost.
        crash_point("before " + describe_op(op, i) + " returns");
        // Syncing the directory settles names only, and syncing a file settles its contents only.
        // A program that syncs just one of the two is therefore still shown states in which the
        // other is lost.
        if (op.inode == dir_inode_) {
          sync_names();
        } else if (auto id = id_of(op.inode)) {
          sync_file(*id, i + 1);
        }
        break;
      case kind::sync:
        crash_point("before " + describe_op(op, i) + " returns");
        sync_names();
        for (std::size_t id = 0; id < files_.size(); ++id) sync_file(id, i + 1);
        break;
      case kind::rename:
      case kind::exchange:
      case kind::link:
      case kind::unlink:
        pending_names_.push_back(i);
        // This label is used for the descriptions only; which file a name leads to is decided by
        // apply_name.
        for (file_model& f : files_)
          if (f.name == op.name && op.what == kind::rename) f.name = op.other_name;
        break;
    }
  }

  void sync_file(std::size_t id, std::size_t version) {
    file_model& f = files_[id];
    // With nothing pending the version stays as it is, so the keys of this file's states stay the
    // same and equal states are not checked twice.
    if (f.pending.empty()) return;
    f.durable = f.current;
    f.durable_version = version;
    f.pending.clear();
  }

  void sync_names() {
    // The order of the calls matters: a rename can only find its file after the create before it
    // has been applied.
    for (std::size_t i : pending_names_) apply_name(durable_names_, ops_, i, created_id_);
    pending_names_.clear();
    // The bits for names in a state's key have meaning only relative to durable_names_, so a new
    // base needs a new number.
    ++names_version_;
  }

  // Every state of this crash point, as the model at the top of crash_states.h lists them.
  void crash_point(const std::string& where) {
    ++result_.crash_points;
    const std::size_t n = files_.size();
    using fh = file_choice::how;
    auto everyone = [&](fh mode) { return std::vector<file_choice>(n, file_choice{mode}); };
    const dir_choice all_names{dir_choice::how::all}, no_names{dir_choice::how::none};

    // First the two extremes, everything arrived and nothing arrived. The loops below vary one
    // file or the names at a time, which keeps the count roughly in line with the pending
    // operations instead of doubling with each.
    try_state(where, everyone(fh::all), all_names);
    try_state(where, everyone(fh::none), no_names);
    for (std::size_t id = 0; id < n; ++id) {
      const std::vector<std::size_t>& pending = files_[id].pending;
      for (std::size_t j = 0; j < pending.size(); ++j) {
        // This file stops after its first j operations, once with all other files and names
        // complete and once with all of them lost. Some choices coincide, such as j = 0 with the
        // others lost and the second extreme above; try_state drops the repeats.
        for (bool others : {true, false}) {
          auto choices = everyone(others ? fh::all : fh::none);
          choices[id] = {fh::prefix, j};
          try_state(where, choices, others ? all_names : no_names);
        }
        // Operation j is lost though later ones arrived, since without a sync the disk need not
        // keep their order.
        auto omitted = everyone(fh::all);
        omitted[id] = {fh::omit, j};
        try_state(where, omitted, all_names);

        const operation& op = ops_[pending[j]];
        if (op.what != kind::write) continue;
        std::vector<file_choice> tears;
        const std::size_t sectors = sectors_of(op.offset, op.bytes.size()).size();
        // A write of three sectors gives the counts 1 and 2, each for the first and the last
        // sectors: four tears, five if it extends the file. Each is tried in two modes, so up to
        // ten states.
        for (std::size_t k : tear_counts(sectors)) {
          tears.push_back({fh::torn_after_prefix, j, file_choice::tear::first, k});
          tears.push_back({fh::torn_after_prefix, j, file_choice::tear::last, k});
        }
        if (extends_[pending[j]])
          tears.push_back({fh::torn_after_prefix, j, file_choice::tear::grown_zero});
        // The tear is taken by copy because its mode is changed for the second attempt.
        for (file_choice t : tears) {
          auto choices = everyone(fh::all);
          choices[id] = t;
          try_state(where, choices, all_names);
          t.mode = fh::torn_among_all;
          choices[id] = t;
          try_state(where, choices, all_names);
        }
      }
    }
    for (std::size_t j = 0; j < pending_names_.size(); ++j) {
      try_state(where, everyone(fh::all), {dir_choice::how::prefix, j});
      // Names that arrive while the contents are lost show the classic failure of a file renamed
      // into place before its data was synced.
      try_state(where, everyone(fh::none), {dir_choice::how::prefix, j});
      try_state(where, everyone(fh::all), {dir_choice::how::omit, j});
    }
  }

  void try_state(const std::string& where, const std::vector<file_choice>& choices,
                 const dir_choice& names) {
    // The state's identity: which operations it applies, whole or torn how.
    std::ostringstream key;
    key << at_end_ << names_version_ << ':';  // after the run, more is required of a state
    for (std::size_t i = 0; i < pending_names_.size(); ++i)
      key << (dir_applied(names, i) ? '1' : '0');
    std::ostringstream what;
    what << "crash " << where;
    for (std::size_t id = 0; id < files_.size(); ++id) {
      const file_model& f = files_[id];
      const file_choice& c = choices[id];
      // The version fixes the base contents and the numbers after it the operations applied to
      // them, so equal keys mean equal contents.
      key << '|' << f.durable_version << ':';
      std::size_t lost = 0;
      for (std::size_t i = 0; i < f.pending.size(); ++i) {
        if (torn(c, i)) {
          // The torn operation's number is not needed here: in both torn modes everything before
          // it arrives, so its place in the list identifies it.
          key << 't' << static_cast<int>(c.cut) << '.' << c.sectors << ',';
          what << "; " << f.name << ": " << describe_op(ops_[f.pending[i]], f.pending[i])
               << (c.cut == file_choice::tear::grown_zero
                       ? " lost but the length grown"
                       : std::string(" torn, only its ") +
                             (c.cut == file_choice::tear::first ? "first " : "last ") +
                             std::to_string(c.sectors) + " sectors arrived");
        } else if (applied(c, i)) {
          key << f.pending[i] << ',';
        } else {
          ++lost;
        }
      }
      if (lost)
        what << "; " << f.name << ": " << lost << " of " << f.pending.size()
             << " unsynced operations lost";
    }
    std::size_t names_lost = 0;
    for (std::size_t i = 0; i < pending_names_.size(); ++i) names_lost += !dir_applied(names, i);
    if (names_lost) {
      what << "; directory: undone";
      for (std::size_t i = 0; i < pending_names_.size(); ++i)
        if (!dir_applied(names, i))
          what << " " << describe_op(ops_[pending_names_[i]], pending_names_[i]);
    }
    // Repeats end here, before any contents are built or written. With a single pending operation,
    // for example, prefix 0 and omit 0 have the same key. Only distinct states are counted and
    // checked.
    if (!seen_.insert(key.str()).second) return;

    // The state reuses the buffers of the one before it: a WAD of megabytes is then copied,
    // not allocated anew, for each state.
    state& s = state_;
    s.description = what.str();
    s.at_end = at_end_;
    std::map<std::string, std::size_t> names_now = durable_names_;
    for (std::size_t i = 0; i < pending_names_.size(); ++i)
      if (dir_applied(names, i)) apply_name(names_now, ops_, pending_names_[i], created_id_);
    // Files of the previous state that this one does not name are dropped, while the others keep
    // their buffers for contents_into to fill again.
    std::erase_if(s.files, [&](const auto& file) { return !names_now.count(file.first); });
    // Two names for one file each get their own copy of the same bytes, so in the scratch
    // directory they are separate files.
    for (const auto& [name, id] : names_now) contents_into(s.files[name], id, choices[id]);
    scratch_.lay_out(s.files);
    s.dir = scratch_.path();
    ++result_.states;
    // An empty answer means that the state is acceptable; any other text is recorded as a
    // violation together with the description.
    std::string problem = check_(s);
    if (!problem.empty()) result_.violations.push_back({s.description, problem});
  }

  // Rebuilds a file from its last synced contents and replays the pending operations that this
  // choice lets through, in their order. A lost truncate therefore leaves the old tail in place
  // beneath later writes.
  void contents_into(std::vector<std::uint8_t>& bytes, std::size_t id, const file_choice& c) const {
    const file_model& f = files_[id];
    bytes.assign(f.durable.begin(), f.durable.end());
    for (std::size_t i = 0; i < f.pending.size(); ++i) {
      const operation& op = ops_[f.pending[i]];
      if (torn(c, i))
        apply_torn(bytes, op, c);
      else if (applied(c, i))
        apply(bytes, op);
    }
  }

  const std::vector<operation>& ops_;
  const checker& check_;
  std::vector<file_model> files_;
  std::map<std::uint64_t, std::size_t> inode_id_;  // the file an inode number names now
  std::map<std::size_t, std::size_t> created_id_;  // by the create operation's index
  std::map<std::size_t, bool> extends_;            // by write operation: past the end then
  std::map<std::string, std::size_t> durable_names_;
  // Indices of the name operations since the last sync of the directory, in call order. The k of a
  // dir_choice counts positions in this list, not operation numbers.
  std::vector<std::size_t> pending_names_;
  std::size_t names_version_ = 0;
  std::uint64_t dir_inode_ = 0;
  std::unordered_set<std::string> seen_;
  scratch scratch_;
  state state_;
  bool at_end_ = false;
  result result_;
};

}  // namespace

// Takes the directory's regular files with their inode numbers and contents; subdirectories are
// not entered. It has to run before the program does, because it supplies the durable base of
// every state.
directory snapshot(const fs::path& dir) {
  directory out;
  out.path = fs::canonical(dir);
  struct stat info {};
  if (stat(out.path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + dir.string());
  out.inode = info.st_ino;
  for (const auto& entry : fs::directory_iterator(out.path)) {
    // is_regular_file follows symbolic links, so links to regular files need the second test to be
    // left out.
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    if (stat(entry.path().c_str(), &info) != 0) continue;
    out.files[entry.path().filename().string()] = {info.st_ino, ReadBytes(entry.path())};
  }
  return out;
}

// Turns the log into operations on the directory's own files. Writes, truncates and syncs name
// only an inode, so `known` holds the inodes present at the start and those created since, and
// calls on others are skipped.
std::vector<operation> read_log(const fs::path& log, const directory& dir) {
  std::ifstream in(log);
  if (!in) throw std::runtime_error("cannot read the log " + log.string());
  std::set<std::uint64_t> known;
  for (const auto& [name, file] : dir.files) known.insert(file.inode);
  std::vector<operation> ops;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string call;
    fields >> call;
    using kind = operation::kind;
    if (call == "open") {
      std::uint64_t inode = 0;
      std::string flags, path;
      int created = 0;
      fields >> inode >> flags >> created >> path;
      const auto name = name_in(dir, path);
      if (!fields || !name) continue;
      // A file just created has nothing to cut, so O_TRUNC matters only for one that existed. The
      // flags are read as hexadecimal.
      if (created) {
        ops.push_back({kind::create, inode, 0, {}, *name, {}});
        known.insert(inode);
      } else if (known.count(inode) && (std::stoull(flags, nullptr, 16) & O_TRUNC)) {
        ops.push_back({kind::truncate_on_open, inode, 0, {}, *name, {}});
      }
    } else if (call == "write") {
      std::uint64_t inode = 0, offset = 0;
      std::string hex;
      fields >> inode >> offset >> hex;
      if (known.count(inode)) ops.push_back({kind::write, inode, offset, from_hex(hex), {}, {}});
    } else if (call == "truncate") {
      std::uint64_t inode = 0, length = 0;
      fields >> inode >> length;
      if (known.count(inode)) ops.push_back({kind::truncate, inode, length, {}, {}, {}});
    } else if (call == "fsync") {
      std::uint64_t inode = 0;
      fields >> inode;
      if (inode == dir.inode || known.count(inode))
        ops.push_back({kind::fsync, inode, 0, {}, {}, {}});
    } else if (call == "rename" || call == "link") {
      // A link line has no flags field, so the zero set here stays and passes the tests of the
      // bits below.
      std::string flags = "0", from, to;
      if (call == "rename") fields >> flags;
      fields >> from >> to;
      const auto a = name_in(dir, from), b = name_in(dir, to);
      const unsigned bits = static_cast<unsigned>(std::stoul(flags, nullptr, 16));
      // The contents of a file from outside the directory are unknown to the model, so no correct
      // state could be built from it.
      if (b && !a) throw std::runtime_error("a file moved in from elsewhere: " + line);
      // Bit 1 is RENAME_NOREPLACE; it is let through and modelled as a plain rename.
      if (bits & ~(kRenameExchange | 1u)) throw std::runtime_error("unsupported rename: " + line);
      if (a && b) {
        const kind k = call == "link"             ? kind::link
                       : (bits & kRenameExchange) ? kind::exchange
                                                  : kind::rename;
        ops.push_back({k, 0, 0, {}, *a, *b});
      } else if (a && call == "rename") {
        // For this directory, a rename to a place outside it only removes the name. A link to the
        // outside changes nothing here and adds no operation.
        ops.push_back({kind::unlink, 0, 0, {}, *a, {}});
      }
    } else if (call == "unlink") {
      std::string path;
      fields >> path;
      if (const auto name = name_in(dir, path)) ops.push_back({kind::unlink, 0, 0, {}, *name, {}});
    } else if (call == "sync") {
      ops.push_back({kind::sync, 0, 0, {}, {}, {}});
    } else if (call == "close" || call.empty()) {
      continue;
    } else {
      // Stopping is better than skipping: a call left out would make the explored states wrong
      // without any sign of it.
      throw std::runtime_error("cannot model the call: " + line);
    }
  }
  return ops;
}

result explore(const directory& initial, const std::vector<operation>& operations,
               const checker& check) {
  return explorer(initial, operations, check).run();
}

// Gives one line per operation, with the same numbers that the violations' descriptions use, so
// the two can be read side by side.
std::string describe(const std::vector<operation>& operations) {
  std::string out;
  for (std::size_t i = 0; i < operations.size(); ++i) out += describe_op(operations[i], i) + "\n";
  return out;
}

// Runs the program under the fault-injection tool, which logs its calls, and returns the directory
// as it was before, the operations, the exit status and the output. With an empty cwd the program
// runs in the directory itself.
recording record(const fs::path& dir, const std::vector<std::string>& argv,
                 const std::vector<std::string>& inject, const fs::path& cwd) {
  recording out;
  out.initial = snapshot(dir);
  scratch files;  // the log and the program's streams, outside the directory
  const fs::path log = files.path() / "calls.log", out_path = files.path() / "stdout",
                 err_path = files.path() / "stderr";
  std::vector<std::string> args = {CRASH_STATES_FAULT_INJECT, "--log", log.string(), "--log-under",
                                   out.initial.path.string()};
  args.insert(args.end(), inject.begin(), inject.end());
  args.push_back("--");
  args.insert(args.end(), argv.begin(), argv.end());
  const fs::path where = cwd.empty() ? out.initial.path : cwd;

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // The child reads from /dev/null, so a program that waits for input gets end of file instead
    // of hanging on the caller's terminal.
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0 || chdir(where.c_str()) != 0)
      _exit(126);
    std::vector<char*> c_args;
    // The pointers lead into the strings of `args`, which must not change before execv; the list
    // has to end with a null pointer.
    for (std::string& a : args) c_args.push_back(a.data());
    c_args.push_back(nullptr);
    execv(c_args[0], c_args.data());
    // Reached only if execv failed. _exit leaves without running the exit handlers or flushing the
    // streams copied from the parent. 127 means that the start failed, 126 that the set-up before
    // it did.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
  // Follows the shells' convention, so a program killed by signal 9 gives 137.
  out.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  out.out = ReadText(out_path);
  out.err = ReadText(err_path);
  out.operations = read_log(log, out.initial);
  return out;
}

}  // namespace crash_states
