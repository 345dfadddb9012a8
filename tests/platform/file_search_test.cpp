/*
 * Tests the tree search that finds, for each of several name masks, the greatest or least matching
 * file path, ordering letters without regard to case. A counting reader wraps the system's reader,
 * can blank entry kinds and refuse chosen folders, and records every listing and look-up. A plain
 * recursive search, one walk per mask, serves as the reference: each test builds a tree in a
 * scratch folder, runs FindFiles or GetFilePath, and expects the reference's pick or a path worked
 * out by hand.
 */
#include "platform/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/scratch_folder.h"
#include "platform/text.h"

namespace tavimo {
namespace {

using Kind = FileTreeReader::Kind;
using FolderId = FileTreeReader::FolderId;

// The file system as the system reads it, but with the kinds of entries
// hidden (as a file system that does not report them), folders that cannot
// be read and folders that can be read but not searched (nothing inside them
// can be reached), and every call counted.
class StandInReader : public FileTreeReader {
 public:
  // Counts the call before any refusal, so failed reads show in listed too; a folder named in
  // unsearchable can itself still be listed, only paths below it fail.
  bool ListFolder(const std::string& path, FolderId& id,
                  std::vector<Entry>& entries) const override {
    ++listed[path];
    if (unreadable.contains(path) || InsideUnsearchable(path)) return false;
    if (!FileTreeReader::ListFolder(path, id, entries)) return false;
    // With kinds blanked every entry reads kUnknown, so a search must learn each kind by LookUp.
    if (hide_kinds) {
      for (Entry& entry : entries) entry.kind = Kind::kUnknown;
    }
    return true;
  }
  // Fails for any path below an unsearchable folder, as nothing inside one can be reached; the
  // folder itself can still be looked up.
  bool LookUp(const std::string& path, LookedUp& found) const override {
    ++looked_up[path];
    return !InsideUnsearchable(path) && FileTreeReader::LookUp(path, found);
  }

  bool hide_kinds = false;
  std::set<std::string> unreadable;
  std::set<std::string> unsearchable;
  // Mutable because the overrides are const; keyed by the path text as the search spells it.
  mutable std::map<std::string, int> listed;
  mutable std::map<std::string, int> looked_up;

 private:
  // The trailing slash keeps a folder such as "dark" from matching "darker/x", and leaves the
  // folder itself outside.
  bool InsideUnsearchable(const std::string& path) const {
    return std::any_of(unsearchable.begin(), unsearchable.end(),
                       [&](const std::string& folder) { return path.starts_with(folder + "/"); });
  }
};

// The search as it was before one walk served several masks: one walk per
// mask, every entry looked up, a folder's identity taken before it is read.
void OneMaskWalk(const FileTreeReader& reader, const std::string& folder, const std::string& mask,
                 std::set<FolderId>& open, std::vector<std::string>& found) {
  FileTreeReader::LookedUp self;
  if (!reader.LookUp(folder, self) || self.kind != Kind::kFolder) return;
  // open holds the identities of the folders on the current chain; meeting one again, through a
  // link such as loop, self or up, ends that branch.
  if (!open.insert(self.id).second) return;
  FolderId listed_id;
  std::vector<FileTreeReader::Entry> entries;
  // A failed listing leaves entries empty, so an unreadable folder simply adds nothing.
  reader.ListFolder(folder, listed_id, entries);
  for (const FileTreeReader::Entry& entry : entries) {
    std::string path = folder + "/" + entry.name;
    FileTreeReader::LookedUp info;
    // Entries that LookUp cannot resolve, such as a dangling link, are skipped; anything neither
    // folder nor file, such as a named pipe, is dropped below.
    if (!reader.LookUp(path, info)) continue;
    if (info.kind == Kind::kFolder) {
      OneMaskWalk(reader, path, mask, open, found);
    } else if (info.kind == Kind::kFile && MatchesMask(entry.name, mask)) {
      found.push_back(path);
    }
  }
  // Closing the identity on the way out lets a folder reached two separate ways, as shared and as
  // zlink, be walked under both.
  open.erase(self.id);
}

std::string OneMaskSearch(const FileTreeReader& reader, const std::string& folder,
                          const std::string& mask, bool desc) {
  std::set<FolderId> open;
  std::vector<std::string> found;
  OneMaskWalk(reader, folder, mask, open, found);
  if (found.empty()) return "";
  // Case-folded order first, byte order only to break ties, so "X2/..." sorts after "x/..." while
  // names differing only in case still get a fixed order.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return AsciiLower(a) != AsciiLower(b) ? AsciiLower(a) < AsciiLower(b) : a < b;
  });
  return desc ? found.back() : found.front();
}

// Pick takes an index into this list, so each case's greatest column follows this order.
const std::vector<std::string> kMasks = {"libsqlite3.so.*", "libsqlcipher.so.*", "*.cfg"};

// Every mask's greatest and least path, from the walk and from the search
// per mask.
void ExpectSameAsOneMaskSearch(const FileMatches& found, const FileTreeReader& reader,
                               const std::string& folder) {
  // The reference search runs on the same reader, so refused and blanked folders affect both sides
  // alike; it also adds to that reader's counts.
  for (size_t i = 0; i < kMasks.size(); ++i) {
    for (bool desc : {true, false}) {
      EXPECT_EQ(found.Pick(i, desc), OneMaskSearch(reader, folder, kMasks[i], desc))
          << kMasks[i] << (desc ? " greatest" : " least");
    }
  }
}

class GetFilePathTest : public ::testing::Test {
 protected:
  void Folder(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(folder_ / relative));
  }
  void File(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(folder_ / relative).parent_path());
    WriteFile(folder_ / relative, "");
  }
  // The target is stored as given, so a relative target such as ".." is read from the link's own
  // folder.
  void Link(const std::string& relative, const std::string& target) {
    std::filesystem::create_directories(std::filesystem::path(folder_ / relative).parent_path());
    ASSERT_EQ(symlink(target.c_str(), (folder_ / relative).c_str()), 0);
  }
  void Fifo(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(folder_ / relative).parent_path());
    ASSERT_EQ(mkfifo((folder_ / relative).c_str(), 0644), 0);
  }
  std::string Find(const std::string& mask, bool desc) {
    return GetFilePath(folder_.path(), mask, desc);
  }
  // A tree with what a library folder may hold: versions in any letter case,
  // links to files and folders, a dangling link, link loops, a folder reached
  // two ways, a named pipe, and folders that a reader may fail to read or
  // search.
  void LibraryTree() {
    File("a/libsqlite3.so.0");
    File("a/LIBSQLITE3.SO.0.1");
    File("a/notes.txt");
    File("a/a.cfg");
    Fifo("a/libsqlite3.so.7");
    File("shared/libsqlite3.so.5");
    Link("shared/loop", folder_.path());
    Link("shared/self", ".");
    Link("shared/up", "..");
    Link("zlink", "shared");
    File("store/cipher-library");
    File("store/libsqlcipher.so.1");
    Link("files/libsqlcipher.so.3", "../store/cipher-library");
    Link("files/libsqlcipher.so.99", "../store/missing");
    File("locked/lock.cfg");
    File("dark/dark.cfg");
    Folder("dark/inner");
  }

  testing::ScratchFolder folder_;
};

TEST(MatchesMaskTest, StarIsAnyTextAndOtherCharactersStandForThemselves) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  // Only "*" is special: "?" matches only itself, letter case is ignored, and the mask must cover
  // the whole name, so a leading x fails.
  for (const Case& c : {
           Case{"libsqlite3.so.0", "libsqlite3.so.*", true},
           Case{"libsqlite3.so.", "libsqlite3.so.*", true},
           Case{"LIBSQLITE3.SO.0.8.6", "libsqlite3.so.*", true},
           Case{"libsqlite3.so", "libsqlite3.so.*", false},
           Case{"libsqlite3xso.0", "libsqlite3.so.*", false},
           Case{"libsqlite3.so.0", "libsqlite3.so.?", false},
           Case{"libsqlite3.so.?", "libsqlite3.so.?", true},
           Case{"xlibsqlite3.so.0", "libsqlite3.so.*", false},
           Case{"abc", "a*b*c", true},
           Case{"ac", "a*b*c", false},
           Case{"anything", "*", true},
           Case{"", "*", true},
       }) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
  }
}

TEST_F(GetFilePathTest, GreatestAndLeastPathOfTheWholeTree) {
  File("libsqlite3.so");
  File("a/libsqlite3.so.0");
  File("a/libsqlite3.so.0.8.6");
  File("a/notes.txt");
  File("b/deep/er/libsqlcipher.so.0");
  // "0.8.6" beats "0" because it extends it; the root's "libsqlite3.so" lacks the dot the mask
  // needs.
  EXPECT_EQ(Find("libsqlite3.so.*", true), folder_ / "a/libsqlite3.so.0.8.6");
  EXPECT_EQ(Find("libsqlite3.so.*", false), folder_ / "a/libsqlite3.so.0");
  EXPECT_EQ(Find("libsqlcipher.so.*", true), folder_ / "b/deep/er/libsqlcipher.so.0");
  EXPECT_EQ(Find("libmissing.so.*", true), "");
  // A folder that does not exist yields the empty string.
  EXPECT_EQ(GetFilePath(folder_ / "none", "*", true), "");
}

TEST_F(GetFilePathTest, LetterCaseIsIgnoredInNamesAndInTheOrder) {
  File("x/LibSQLite3.SO.1");
  File("x/libsqlite3.so.0");
  File("X2/libsqlite3.so.0");
  // Byte order would put "X2" before "x"; ignoring case it comes after.
  EXPECT_EQ(Find("libsqlite3.so.*", true), folder_ / "X2/libsqlite3.so.0");
  EXPECT_EQ(Find("libsqlite3.so.*", false), folder_ / "x/libsqlite3.so.0");
  EXPECT_EQ(GetFilePath(folder_ / "x", "LIBSQLITE3.SO.*", true), folder_ / "x/LibSQLite3.SO.1");
}

TEST_F(GetFilePathTest, LinksAreFollowedAndLoopsEnd) {
  File("real/libsqlite3.so.0");
  Link("files/libsqlite3.so.9", folder_ / "real/libsqlite3.so.0");
  Link("files/libsqlite3.so.99", folder_ / "nowhere");
  Link("via/z", folder_ / "real");
  Link("real/loop", folder_.path());
  Link("real/self", ".");
  Link("real/sub/up", "..");
  // Folded order puts via/ after real/ after files/; the file reached through the link via/z is
  // reported under that spelling.
  EXPECT_EQ(Find("libsqlite3.so.*", true), folder_ / "via/z/libsqlite3.so.0");
  EXPECT_EQ(Find("libsqlite3.so.*", false), folder_ / "files/libsqlite3.so.9");
  EXPECT_EQ(Find("libsqlite3.so.9", true), folder_ / "files/libsqlite3.so.9");
  // A dangling link matches by name but does not count as a file.
  EXPECT_EQ(Find("libsqlite3.so.99", true), "");
}

TEST_F(GetFilePathTest, TrailingSlashOfTheFolderIsNotDoubled) {
  File("lib/libsqlite3.so.0");
  EXPECT_EQ(GetFilePath(folder_.path() + "/", "libsqlite3.so.*", true),
            folder_ / "lib/libsqlite3.so.0");
}

TEST_F(GetFilePathTest, OneWalkFindsWhatASearchPerMaskFinds) {
  LibraryTree();
  struct Case {
    const char* what;
    bool hide_kinds;
    std::set<std::string> unreadable;
    std::set<std::string> unsearchable;
    std::vector<std::string> greatest;  // per mask of kMasks
  };
  // Of a/, shared/ and zlink/, zlink comes last in folded order; loop, self and up lead back into
  // folders already open and add nothing.
  const std::string sqlite = folder_ / "zlink/libsqlite3.so.5";
  const std::string cipher = folder_ / "store/libsqlcipher.so.1";
  // With locked unreadable, dark/dark.cfg is the greatest .cfg; with dark also unsearchable, dark
  // lists but dark.cfg cannot be looked up, leaving a/a.cfg; with store unreadable,
  // store/libsqlcipher.so.1 is never seen, yet files/libsqlcipher.so.3 still resolves through its
  // link into store.
  for (const Case& c : {
           Case{"entry kinds given", false, {}, {}, {sqlite, cipher, folder_ / "locked/lock.cfg"}},
           Case{"entry kinds unknown", true, {}, {}, {sqlite, cipher, folder_ / "locked/lock.cfg"}},
           Case{"a folder cannot be read",
                false,
                {folder_ / "locked"},
                {},
                {sqlite, cipher, folder_ / "dark/dark.cfg"}},
           Case{"a folder can be read, not searched",
                false,
                {folder_ / "locked"},
                {folder_ / "dark"},
                {sqlite, cipher, folder_ / "a/a.cfg"}},
           Case{"all of it, kinds unknown",
                true,
                {folder_ / "locked", folder_ / "store"},
                {folder_ / "dark"},
                {sqlite, folder_ / "files/libsqlcipher.so.3", folder_ / "a/a.cfg"}},
       }) {
    SCOPED_TRACE(c.what);
    StandInReader reader;
    reader.hide_kinds = c.hide_kinds;
    reader.unreadable = c.unreadable;
    reader.unsearchable = c.unsearchable;
    FileMatches found = FindFiles(folder_.path(), kMasks, reader);
    ASSERT_EQ(c.greatest.size(), kMasks.size());
    for (size_t i = 0; i < kMasks.size(); ++i) EXPECT_EQ(found.Pick(i, true), c.greatest[i]);
    ExpectSameAsOneMaskSearch(found, reader, folder_.path());
  }
}

TEST_F(GetFilePathTest, OnlyLinksAndMatchingNamesAreLookedUpAndEachWayIsReadOnce) {
  LibraryTree();
  StandInReader reader;
  FileMatches found = FindFiles(folder_.path(), kMasks, reader);
  EXPECT_EQ(found.Pick(0, true), folder_ / "zlink/libsqlite3.so.5");
  // Every looked-up path must exist for lstat and be either a link or a name some mask matches, so
  // other entries are known from the listing alone; each is looked up once and each folder read
  // once.
  for (const auto& [path, times] : reader.looked_up) {
    std::string name = path.substr(path.rfind('/') + 1);
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
    bool matches = std::any_of(kMasks.begin(), kMasks.end(),
                               [&](const std::string& mask) { return MatchesMask(name, mask); });
    EXPECT_TRUE(S_ISLNK(info.st_mode) || matches) << path << " was looked up";
    EXPECT_EQ(times, 1) << path;
  }
  for (const auto& [path, times] : reader.listed) EXPECT_EQ(times, 1) << path;
  // The folder reached two ways is read under both.
  EXPECT_EQ(reader.listed.count(folder_ / "shared"), 1u);
  EXPECT_EQ(reader.listed.count(folder_ / "zlink"), 1u);
}

}  // namespace
}  // namespace tavimo
