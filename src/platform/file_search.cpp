#include "platform/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace tavimo {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

using FolderId = std::pair<dev_t, ino_t>;

struct SearchState {
  const std::string& mask;
  // The folders of the path being walked: a link back to one of them would
  // never end, so it is not followed. A folder reached by two separate ways
  // is walked under both, as a plain walk of the paths would.
  std::set<FolderId> open_folders;
  std::vector<std::string> found;
};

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

std::vector<std::string> EntryNames(const std::string& folder) {
  std::vector<std::string> names;
  DirHandle dir(opendir(folder.c_str()));
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

void Walk(const std::string& folder, SearchState& search) {
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  FolderId id{info.st_dev, info.st_ino};
  if (!search.open_folders.insert(id).second) return;
  for (const std::string& name : EntryNames(folder)) {
    std::string path = folder.back() == '/' ? folder + name : folder + "/" + name;
    // stat follows links: a link counts as what it leads to.
    if (stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      Walk(path, search);
    } else if (S_ISREG(info.st_mode) && MatchesMask(name, search.mask)) {
      search.found.push_back(path);
    }
  }
  search.open_folders.erase(id);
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

bool MatchesMask(const std::string& name, const std::string& mask) { return MatchFrom(name, mask); }

std::string GetFilePath(const std::string& Path, const std::string& Search, bool Desc) {
  SearchState search{Search, {}, {}};
  Walk(WithoutTrailingSlash(Path), search);
  if (search.found.empty()) return "";
  auto [least, greatest] =
      std::minmax_element(search.found.begin(), search.found.end(), PathBefore);
  return Desc ? *greatest : *least;
}

}  // namespace tavimo
