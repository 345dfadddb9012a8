#include "platform/file_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/text.h"

namespace tavimo {

using Kind = FileTreeReader::Kind;
using FolderId = FileTreeReader::FolderId;

namespace {

// Large folders of a library tree hold a few thousand entries.
constexpr size_t kListingBuffer = 64 * 1024;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool MatchFrom(std::string_view name, std::string_view mask) {
  if (mask.empty()) return name.empty();
  if (mask[0] == '*') {
    for (size_t skip = 0; skip <= name.size(); ++skip) {
      if (MatchFrom(name.substr(skip), mask.substr(1))) return true;
    }
    return false;
  }
  return !name.empty() && Lower(name[0]) == Lower(mask[0]) &&
         MatchFrom(name.substr(1), mask.substr(1));
}

Kind KindOfType(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return Kind::kFolder;
    case DT_REG:
      return Kind::kFile;
    case DT_LNK:
      return Kind::kLink;
    case DT_UNKNOWN:
      return Kind::kUnknown;
    default:
      return Kind::kOther;
  }
}

Kind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return Kind::kFolder;
  return S_ISREG(mode) ? Kind::kFile : Kind::kOther;
}

// Case-insensitive order; paths equal but for case keep a fixed order.
bool PathBefore(const std::string& a, const std::string& b) {
  std::string lower_a = AsciiLower(a);
  std::string lower_b = AsciiLower(b);
  return lower_a != lower_b ? lower_a < lower_b : a < b;
}

std::string WithoutTrailingSlash(const std::string& path) {
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  return std::string(trimmed);
}

}  // namespace

// open, fstat and getdents64 rather than opendir and stat: opendir would look
// the folder up once more, and the walk reads some ten thousand folders.
bool FileTreeReader::ListFolder(const std::string& path, FolderId& id,
                                std::vector<Entry>& entries) const {
  Descriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info;
  if (!folder.valid() || fstat(folder.get(), &info) != 0) return false;
  id = {info.st_dev, info.st_ino};
  alignas(dirent64) char buffer[kListingBuffer];
  ssize_t size;
  while ((size = getdents64(folder.get(), buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      std::string_view name = entry->d_name;
      if (name != "." && name != "..")
        entries.push_back({std::string(name), KindOfType(entry->d_type)});
    }
  }
  return true;
}

bool FileTreeReader::LookUp(const std::string& path, LookedUp& found) const {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  found = {KindOfMode(info.st_mode), {info.st_dev, info.st_ino}};
  return true;
}

const FileTreeReader& SystemFileTree() {
  static const FileTreeReader reader;
  return reader;
}

class TreeWalk {
 public:
  explicit TreeWalk(const FileTreeReader& reader) : reader_(reader) {}

  FileMatches Run(const std::string& folder, const std::vector<std::string>& masks) {
    result_.masks_ = masks;
    result_.paths_.resize(masks.size());
    Enter(WithoutTrailingSlash(folder));
    return std::move(result_);
  }

 private:
  void Enter(const std::string& folder) {
    FolderId id;
    std::vector<FileTreeReader::Entry> entries;
    // The folders of the path being walked: a link back to one of them would
    // never end, so it is not followed.
    if (!reader_.ListFolder(folder, id, entries) || !open_.insert(id).second) return;
    for (const FileTreeReader::Entry& entry : entries) Visit(folder, entry);
    open_.erase(id);
  }

  // A plain file or a device is known from the listing, but a matching file
  // is looked up all the same: in a folder that may be read but not searched
  // it cannot be reached, and is not found.
  void Visit(const std::string& folder, const FileTreeReader::Entry& entry) {
    if (entry.kind == Kind::kOther) return;
    const bool matches = MatchesAny(entry.name);
    if (entry.kind == Kind::kFile && !matches) return;
    std::string path = folder.back() == '/' ? folder + entry.name : folder + "/" + entry.name;
    if (entry.kind == Kind::kFolder) {
      Enter(path);
      return;
    }
    FileTreeReader::LookedUp found;
    if (!reader_.LookUp(path, found)) return;
    if (found.kind == Kind::kFolder) {
      Enter(path);
    } else if (found.kind == Kind::kFile && matches) {
      Record(entry.name, path);
    }
  }

  bool MatchesAny(const std::string& name) const {
    return std::any_of(result_.masks_.begin(), result_.masks_.end(),
                       [&](const std::string& mask) { return MatchesMask(name, mask); });
  }

  void Record(const std::string& name, const std::string& path) {
    for (size_t i = 0; i < result_.masks_.size(); ++i) {
      if (MatchesMask(name, result_.masks_[i])) result_.paths_[i].push_back(path);
    }
  }

  const FileTreeReader& reader_;
  FileMatches result_;
  std::set<FolderId> open_;
};

std::string FileMatches::Pick(size_t mask_index, bool Desc) const {
  if (mask_index >= paths_.size() || paths_[mask_index].empty()) return "";
  const std::vector<std::string>& paths = paths_[mask_index];
  auto [least, greatest] = std::minmax_element(paths.begin(), paths.end(), PathBefore);
  return Desc ? *greatest : *least;
}

FileMatches FindFiles(const std::string& Path, const std::vector<std::string>& masks,
                      const FileTreeReader& reader) {
  return TreeWalk(reader).Run(Path, masks);
}

std::string GetFilePath(const std::string& Path, const std::string& Search, bool Desc) {
  return FindFiles(Path, {Search}).Pick(0, Desc);
}

bool MatchesMask(const std::string& name, const std::string& mask) { return MatchFrom(name, mask); }

}  // namespace tavimo
