// SPDX-License-Identifier: GPL-2.0-or-later
#include "memory_disk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dos_error.h"

namespace testing_support {

namespace {

using platform::kFileNotFound;
using platform::kPathNotFound;
using platform::RuntimeError;

// Expects a path made by Absolute, which begins with a slash: "/game/a" gives "/game" and "/game"
// gives "/". The root is its own parent, so a caller that climbs or compares parents must treat
// "/" apart.
std::string Parent(const std::string& absolute) {
  const std::size_t slash = absolute.rfind('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

std::string BaseName(const std::string& absolute) {
  return absolute.substr(absolute.rfind('/') + 1);
}

// The root already ends in a slash, so "/" and "a" must give "/a"; "//a" would match no key of the
// map.
std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// An open file of the disk: its bytes stay its own across a rename or a removal of the name.
class MemoryFile : public platform::File {
 public:
  // Shares the node with the map rather than copying it, so two files opened on one name see each
  // other's writes.
  explicit MemoryFile(std::shared_ptr<MemoryDisk::Node> node) : node_(std::move(node)) {}
  // Closing ends a lock taken through this object, and leaves alone one taken through another
  // object on the same node.
  ~MemoryFile() override { Unlock(); }

  // Reads short at the end and returns 0 at or past it: with 10 bytes, position 8 and count 5, it
  // copies 2 bytes and leaves the position at 10.
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t size = node_->bytes.size();
    const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(position_), size);
    const std::size_t read = std::min(count, size - from);
    if (read > 0) std::memcpy(buffer, node_->bytes.data() + from, read);
    position_ += static_cast<std::int64_t>(read);
    return read;
  }
  // Overwrites in place and grows the file when needed. A gap left by a seek past the end is
  // filled with zeros: with 4 bytes, position 6 and count 2, the size becomes 8 and bytes 4 and 5
  // are 0.
  void Write(const void* buffer, std::size_t count) override {
    const std::size_t end = static_cast<std::size_t>(position_) + count;
    if (node_->bytes.size() < end) node_->bytes.resize(end, 0);
    if (count > 0) std::memcpy(node_->bytes.data() + position_, buffer, count);
    position_ = static_cast<std::int64_t>(end);
  }
  void Seek(std::int64_t position) override { position_ = position; }
  std::int64_t Position() override { return position_; }
  std::int64_t Size() override { return static_cast<std::int64_t>(node_->bytes.size()); }
  void Sync() override { ++node_->syncs; }
  // Cuts the file or extends it with zeros; the position stays, even where it now lies past the
  // end.
  void SetSize(std::int64_t size) override {
    node_->bytes.resize(static_cast<std::size_t>(size), 0);
  }
  // The node's flag is seen by every file open on it, while holds_lock_ tells which of them took
  // the lock. Locking again through the holder does nothing; through another object it throws,
  // since no other thread of control would release it here.
  void Lock() override {
    if (holds_lock_) return;
    if (node_->locked) throw std::logic_error("a second lock of a locked file would wait forever");
    node_->locked = holds_lock_ = true;
  }
  void Unlock() override {
    if (holds_lock_) node_->locked = holds_lock_ = false;
  }

 protected:
  std::shared_ptr<MemoryDisk::Node> node_;

 private:
  std::int64_t position_ = 0;
  bool holds_lock_ = false;
};

}  // namespace

// A new file under its temporary name; Commit puts it in the place of the final name.
class MemoryNewFile : public platform::NewFile {
 public:
  // Registers the temporary name in writing_, so that a later Create for the same path does not
  // sweep it away while this object lives. The disk is held by reference and must outlive the new
  // file, whose destructor still uses it.
  MemoryNewFile(MemoryDisk& disk, std::string path, std::string temporary,
                std::shared_ptr<MemoryDisk::Node> node)
      : disk_(disk), path_(std::move(path)), temporary_(std::move(temporary)), file_(node) {
    disk_.writing_.insert(temporary_);
  }
  ~MemoryNewFile() override {
    disk_.writing_.erase(temporary_);
    // Without a Commit only the temporary name goes; the entry under the final name was never
    // touched.
    if (!committed_) disk_.nodes_.erase(temporary_);
  }
  std::size_t Read(void* buffer, std::size_t count) override { return file_.Read(buffer, count); }
  void Write(const void* buffer, std::size_t count) override { file_.Write(buffer, count); }
  void Seek(std::int64_t position) override { file_.Seek(position); }
  std::int64_t Position() override { return file_.Position(); }
  std::int64_t Size() override { return file_.Size(); }
  void Sync() override { file_.Sync(); }
  void SetSize(std::int64_t size) override { file_.SetSize(size); }
  void Lock() override { file_.Lock(); }
  void Unlock() override { file_.Unlock(); }
  // Moves the node to the final name, so this object can go on reading and writing the same bytes
  // afterwards. Files already open on the replaced entry keep their old node. Throws when the
  // temporary name is gone, as after a Remove of it or an earlier Commit.
  void Commit() override {
    auto found = disk_.nodes_.find(temporary_);
    if (found == disk_.nodes_.end()) throw RuntimeError(kFileNotFound);
    // Inserting into a std::map leaves its iterators valid, so `found` can still be erased on the
    // next line.
    disk_.nodes_[path_] = found->second;
    disk_.nodes_.erase(found);
    disk_.writing_.erase(temporary_);
    committed_ = true;
  }

 private:
  MemoryDisk& disk_;
  std::string path_, temporary_;
  MemoryFile file_;
  bool committed_ = false;
};

MemoryDisk::MemoryDisk(std::string program_path) : program_path(std::move(program_path)) {
  nodes_["/"] = std::make_shared<Node>(Node{true});
}

// Splits at slashes and keeps a stack of parts: from "/game", "../a/./b/" gives "/a/b". A ".." at
// the root is dropped. An empty path gives the current directory, which is why the services that
// need a name test for an empty path themselves.
std::string MemoryDisk::Absolute(const std::string& path) const {
  std::vector<std::string> parts;
  const std::string full = !path.empty() && path.front() == '/' ? path : current_ + "/" + path;
  std::size_t start = 0;
  // The bound includes full.size() so that a trailing slash ends in one last empty part, which is
  // dropped; substr accepts that start.
  while (start <= full.size()) {
    std::size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string absolute;
  for (const std::string& part : parts) absolute += "/" + part;
  return absolute.empty() ? "/" : absolute;
}

const MemoryDisk::Node* MemoryDisk::Find(const std::string& absolute) const {
  const auto found = nodes_.find(absolute);
  return found == nodes_.end() ? nullptr : found->second.get();
}

bool MemoryDisk::IsDirectory(const std::string& absolute) const {
  const Node* node = Find(absolute);
  return node && node->directory;
}

// Makes the parents first, by recursion that must stop at the root because the root is its own
// parent. An existing directory is kept with its contents.
void MemoryDisk::MakeDirectory(const std::string& path) {
  const std::string absolute = Absolute(path);
  if (absolute != "/") MakeDirectory(Parent(absolute));
  auto& node = nodes_[absolute];
  if (!node) node = std::make_shared<Node>(Node{true});
  if (!node->directory) throw std::logic_error("a file is in the way of directory " + absolute);
}

void MemoryDisk::WriteFile(const std::string& path, const Bytes& bytes) {
  const std::string absolute = Absolute(path);
  MakeDirectory(Parent(absolute));
  auto& node = nodes_[absolute];
  if (node && node->directory) throw std::logic_error("a directory is in the way of " + absolute);
  // A new node, not new bytes in the old one: files already open keep the former contents, and the
  // read-only, lock and system flags and the sync count start afresh.
  node = std::make_shared<Node>();
  node->bytes = bytes;
}

void MemoryDisk::SetReadOnly(const std::string& path, bool read_only) {
  const auto found = nodes_.find(Absolute(path));
  if (found == nodes_.end()) throw std::logic_error("no entry " + path);
  found->second->read_only = read_only;
}

void MemoryDisk::MakeSystemEntry(const std::string& path) {
  WriteFile(path, {});
  nodes_.at(Absolute(path))->system = true;
}

// Scans the whole map because a subtree need not be contiguous in it: "/game-x" sorts between
// "/game" and "/game/a".
void MemoryDisk::RemoveTree(const std::string& path) {
  const std::string absolute = Absolute(path);
  if (absolute == "/") throw std::logic_error("the root stays");
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    // The added slash keeps "/game2" when "/game" is removed.
    const bool inside = it->first == absolute || it->first.starts_with(absolute + "/");
    it = inside ? nodes_.erase(it) : std::next(it);
  }
}

bool MemoryDisk::HasFile(const std::string& path) const {
  const Node* node = Find(Absolute(path));
  return node && !node->directory;
}

const MemoryDisk::Bytes& MemoryDisk::FileBytes(const std::string& path) const {
  const Node* node = Find(Absolute(path));
  if (!node || node->directory) throw std::logic_error("no file " + path);
  return node->bytes;
}

std::vector<std::string> MemoryDisk::Names(const std::string& path) const {
  const std::string dir = Absolute(path);
  std::vector<std::string> names;
  for (const auto& [absolute, node] : nodes_) {
    // Comparing parents picks direct children only. The root is left out because it would
    // otherwise list itself under an empty name. A directory that does not exist gives an empty
    // list.
    if (absolute != "/" && Parent(absolute) == dir) names.push_back(BaseName(absolute));
  }
  return names;  // the map keeps them in order
}

bool MemoryDisk::Locked(const std::string& path) const {
  const Node* node = Find(Absolute(path));
  return node && node->locked;
}

std::unique_ptr<platform::File> MemoryDisk::Open(const std::string& path) {
  if (path.empty()) throw RuntimeError(kFileNotFound);
  const std::string absolute = Absolute(path);
  const auto found = nodes_.find(absolute);
  if (found == nodes_.end()) {
    // With "/game" as the only directory, "/game/x" is a missing file, while "/none/x" is a
    // missing path.
    throw RuntimeError(IsDirectory(Parent(absolute)) ? kFileNotFound : kPathNotFound);
  }
  if (found->second->directory || found->second->system || found->second->read_only) {
    throw RuntimeError(platform::kAccessDenied);
  }
  return std::make_unique<MemoryFile>(found->second);
}

// Checks the target before changing anything, then sweeps leftovers and adds an empty node under a
// temporary name. The existing entry stays readable until Commit.
std::unique_ptr<platform::NewFile> MemoryDisk::Create(const std::string& path) {
  const std::string absolute = Absolute(path);
  if (path.empty() || !IsDirectory(Parent(absolute))) throw RuntimeError(kPathNotFound);
  if (const Node* existing = Find(absolute);
      existing && (existing->directory || existing->read_only)) {
    throw RuntimeError(platform::kAccessDenied);
  }
  const std::string prefix = platform::TemporaryPrefix(absolute);
  // Names that share a prefix are neighbours in the sorted map, so the walk starts at the first
  // and stops at the first that lacks it.
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);) {
    // Only files directly in the target's directory qualify: a slash after the prefix means an
    // entry deeper down, and names in writing_ belong to live NewFiles.
    const bool left = it->first.ends_with(".tmp") && !it->second->directory &&
                      it->first.find('/', prefix.size()) == std::string::npos &&
                      !writing_.contains(it->first);
    it = left ? nodes_.erase(it) : std::next(it);
  }
  // Room for twelve hexadecimal digits and the terminating zero. The counter makes names unique
  // and repeatable: the first token is 000000000000, the seventeenth 000000000010.
  char token[13];
  std::snprintf(token, sizeof token, "%012llx", static_cast<unsigned long long>(next_token_++));
  const std::string temporary = prefix + token + ".tmp";
  auto node = std::make_shared<Node>();
  nodes_[temporary] = node;
  return std::make_unique<MemoryNewFile>(*this, absolute, temporary, node);
}

// An empty or missing name is no error. Files still open on the node keep it alive after the name
// is gone.
void MemoryDisk::Remove(const std::string& path) {
  if (path.empty()) return;
  const std::string absolute = Absolute(path);
  const auto found = nodes_.find(absolute);
  if (found == nodes_.end()) return;
  if (found->second->directory) throw RuntimeError(platform::kAccessDenied);
  nodes_.erase(found);
}

void MemoryDisk::ChangeDir(const std::string& path) {
  const std::string absolute = Absolute(path);
  if (!IsDirectory(absolute)) throw RuntimeError(kPathNotFound);
  // Stored in absolute form, since Absolute puts it before relative paths and Search uses it to
  // build map keys.
  current_ = absolute;
}

// One base attribute is chosen, directory before system before archive, then flags are added. A
// read-only ".cfg" gets 32 + 1 + 2 = 35; read-only is reported for regular files alone.
std::uint8_t MemoryDisk::AttributesOf(const std::string& absolute, const Node& node) const {
  const std::string name = BaseName(absolute);
  std::uint8_t attr = node.directory ? platform::kDirectory
                     : node.system  ? platform::kSystem
                                    : platform::kArchive;
  if (!node.directory && !node.system && node.read_only) attr |= platform::kReadOnly;
  if (name.size() > 1 && name.front() == '.') attr |= platform::kHidden;
  return attr;
}

std::vector<platform::DirEntry> MemoryDisk::Search() {
  std::vector<platform::DirEntry> entries{{".", platform::kDirectory, 0}};
  if (current_ != "/") entries.push_back({"..", platform::kDirectory, 0});
  for (const std::string& name : Names(current_)) {
    const std::string absolute = Join(current_, name);
    // The lookup by at() finds each node because Names has just taken these names from the same
    // map.
    const Node& node = *nodes_.at(absolute);
    entries.push_back({name, AttributesOf(absolute, node),
                       node.directory ? 0 : static_cast<std::int64_t>(node.bytes.size())});
  }
  return entries;
}

std::vector<std::string> MemoryDisk::NameSpellings(const std::string& dir,
                                                   const std::string& name) {
  return platform::CaseSpellings(
      name, IsDirectory(Absolute(dir)) ? Names(dir) : std::vector<std::string>{});
}

bool MemoryDisk::Exists(const std::string& path) {
  return !path.empty() && Find(Absolute(path)) != nullptr;
}

std::optional<std::uint8_t> MemoryDisk::Attributes(const std::string& path) {
  // Absolute would drop a trailing slash and find the entry, so "/game/" is refused here first;
  // "/" alone is let through as the root.
  if (path.empty() || (path.size() > 1 && path.back() == '/')) return std::nullopt;
  const std::string absolute = Absolute(path);
  const Node* node = Find(absolute);
  if (!node) return std::nullopt;
  return AttributesOf(absolute, *node);
}

std::int32_t MemoryDisk::FreeSpace(const std::string& dir) {
  // Noted exactly as the caller passed it, in call order and with repeats, so a test can check the
  // spelling too.
  free_space_asked.push_back(dir);
  return free_space;
}

}  // namespace testing_support
