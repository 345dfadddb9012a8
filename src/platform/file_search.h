// The library search of start-up: the greatest (or least) file path of a
// folder tree whose file name matches a mask, for several masks in one walk.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace tavimo {

// What the walk asks of the file system. The system's is the default; tests
// stand in for it to count its calls, to hide the kinds of entries (as a file
// system does that does not report them) or to refuse folders.
class FileTreeReader {
 public:
  enum class Kind { kFolder, kFile, kLink, kOther, kUnknown };
  using FolderId = std::pair<dev_t, ino_t>;
  struct Entry {
    std::string name;
    Kind kind;  // as the folder listing reports it; kUnknown when it does not say
  };
  struct LookedUp {
    Kind kind;  // kFolder, kFile or kOther: a link counts as what it leads to
    FolderId id;
  };

  virtual ~FileTreeReader() = default;
  // The identity of the folder at `path` (links followed) and its entries,
  // "." and ".." left out. False when `path` is no folder or cannot be
  // opened; a read that fails part way keeps the entries read so far.
  virtual bool ListFolder(const std::string& path, FolderId& id, std::vector<Entry>& entries) const;
  // What `path` is, links followed; false when it does not exist or cannot be
  // reached (a dangling link, a folder on the way that may not be searched).
  virtual bool LookUp(const std::string& path, LookedUp& found) const;
};

// The reader of the running system.
const FileTreeReader& SystemFileTree();

// The files of one folder tree whose names match any of several masks.
class FileMatches {
 public:
  // The last of the paths that match masks[mask_index], sorted in ascending
  // order, when `Desc` is set, else the first; the order compares ASCII
  // letters without regard to case, and a path comes after its own prefix.
  // The empty text when no file matches.
  std::string Pick(size_t mask_index, bool Desc) const;

 private:
  friend class TreeWalk;
  std::vector<std::string> masks_;
  std::vector<std::vector<std::string>> paths_;  // per mask, in the order found
};

// Every file in `Path` and all its sub-folders at any depth whose name
// matches one of `masks` (as MatchesMask), as full paths `Path` + "/" +
// relative path, gathered in one walk. Links to files count as files; links
// to folders are followed, except a link back into a folder that the walk is
// already inside, so a link loop ends; a folder reached by two ways is walked
// under both. Folders that cannot be read are passed over.
// Folders are read, not looked up; only links, entries of unknown kind and
// files whose name matches are looked up.
FileMatches FindFiles(const std::string& Path, const std::vector<std::string>& masks,
                      const FileTreeReader& reader = SystemFileTree());

// FindFiles for one mask: the greatest (`Desc`) or least matching path.
std::string GetFilePath(const std::string& Path, const std::string& Search, bool Desc);

// True when `name` matches `mask`: "*" stands for any text, the empty text
// included; every other character for itself; ASCII letter case ignored.
bool MatchesMask(const std::string& name, const std::string& mask);

}  // namespace tavimo
