/*
 * Tests SearchSQLiteLibraries, which looks for SQLCipher and plain SQLite library files in two
 * places. It searches a multiarch folder and the whole library tree that contains it. It fills
 * SQLiteCipher, SQLite3 and CipherMode, leaving the paths empty when nothing is found. Each test
 * builds its tree under a temporary root with Touch and Link, then compares the paths as the
 * search spells them.
 */
#include "server/library_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/test_server.h"

namespace tavimo {
namespace {
namespace fs = std::filesystem;

// Touch makes a one-byte file at a path relative to the root, creating its parent folders. Link
// makes a symbolic link whose target, as with symlink, is read relative to the link's own folder.
class LibrarySearch : public ::testing::Test {
 protected:
  void Touch(const std::string& relative) {
    fs::path path = fs::path(root.path()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path).put('x');
  }
  void Link(const std::string& relative, const std::string& target) {
    fs::path path = fs::path(root.path()) / relative;
    fs::create_directories(path.parent_path());
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  }
  std::string Lib() { return root.path() + "lib"; }
  std::string Multiarch() { return root.path() + "lib/i386-linux-gnu"; }
  testing::TempFolder root;
};

// With both libraries in the multiarch folder, the plain library in lib/other is passed over.
TEST_F(LibrarySearch, SQLCipherInTheMultiarchTreeWins) {
  Touch("lib/i386-linux-gnu/libsqlcipher.so.0");
  Touch("lib/i386-linux-gnu/libsqlite3.so.0");
  Touch("lib/other/libsqlite3.so.9");
  SQLiteLibraries found = SearchSQLiteLibraries(Multiarch(), Lib());
  EXPECT_TRUE(found.CipherMode);
  EXPECT_EQ(found.SQLiteCipher, Multiarch() + "/libsqlcipher.so.0");
  EXPECT_EQ(found.SQLite3, Multiarch() + "/libsqlite3.so.0");
}

// SQLCipher outside the multiarch folder still sets CipherMode. Of the two plain files beside it,
// the test expects the one with the longer versioned name.
TEST_F(LibrarySearch, SQLCipherElsewhereTakesThePlainLibraryOfTheWholeTree) {
  Touch("lib/x86_64-linux-gnu/libsqlcipher.so.0");
  Touch("lib/x86_64-linux-gnu/libsqlite3.so.0");
  Touch("lib/x86_64-linux-gnu/libsqlite3.so.0.8.6");
  SQLiteLibraries found = SearchSQLiteLibraries(Multiarch(), Lib());
  EXPECT_TRUE(found.CipherMode);
  EXPECT_EQ(found.SQLiteCipher, Lib() + "/x86_64-linux-gnu/libsqlcipher.so.0");
  EXPECT_EQ(found.SQLite3, Lib() + "/x86_64-linux-gnu/libsqlite3.so.0.8.6");
}

// The name is matched without regard to letter case. With no SQLCipher, the one plain file fills
// both paths and CipherMode stays false.
TEST_F(LibrarySearch, WithoutSQLCipherThePlainLibraryIsTheDefault) {
  Touch("lib/x86_64-linux-gnu/LIBSQLITE3.so.0");
  SQLiteLibraries found = SearchSQLiteLibraries(Multiarch(), Lib());
  EXPECT_FALSE(found.CipherMode);
  EXPECT_EQ(found.SQLiteCipher, Lib() + "/x86_64-linux-gnu/LIBSQLITE3.so.0");
  EXPECT_EQ(found.SQLite3, found.SQLiteCipher);
}

// Only the whole tree exists here; the multiarch folder is never created.
TEST_F(LibrarySearch, NothingFoundLeavesEverythingEmpty) {
  fs::create_directories(Lib());
  SQLiteLibraries found = SearchSQLiteLibraries(Multiarch(), Lib());
  EXPECT_FALSE(found.CipherMode);
  EXPECT_EQ(found.SQLiteCipher, "");
  EXPECT_EQ(found.SQLite3, "");
}

// The multiarch tree is searched on its own and again as part of the whole
// tree; where it is reached through a link, or links back into the whole
// tree, the two searches see it differently, and each keeps its own result.
TEST_F(LibrarySearch, EachTreeGivesWhatItsOwnSearchFinds) {
  struct Case {
    const char* what;
    std::vector<const char*> files;
    std::vector<std::pair<const char*, const char*>> links;  // link, target
    const char* cipher;                                      // relative to the root
    const char* plain;
    bool cipher_mode;
  };
  // Without SQLCipher, SQLiteCipher holds what the multiarch search reaches, through its links,
  // and SQLite3 what the whole-tree search reaches. So the third case names one file in two ways.
  // With SQLCipher found outside the multiarch folder, SQLite3 comes from the whole tree.
  for (const Case& c : {
           Case{"no SQLCipher; plain libraries in both trees",
                {"lib/i386-linux-gnu/libsqlite3.so.0", "lib/x86_64-linux-gnu/libsqlite3.so.0"},
                {},
                "lib/i386-linux-gnu/libsqlite3.so.0",
                "lib/x86_64-linux-gnu/libsqlite3.so.0",
                false},
           Case{"the multiarch folder is a link to a folder beside it",
                {"lib/x86_64-linux-gnu/libsqlite3.so.0", "lib/zz/libsqlcipher.so.0"},
                {{"lib/i386-linux-gnu", "x86_64-linux-gnu"}},
                "lib/zz/libsqlcipher.so.0",
                "lib/x86_64-linux-gnu/libsqlite3.so.0",
                true},
           Case{"the multiarch folder is a link to the whole tree",
                {"lib/a/libsqlite3.so.0"},
                {{"lib/i386-linux-gnu", "."}},
                "lib/i386-linux-gnu/a/libsqlite3.so.0",
                "lib/a/libsqlite3.so.0",
                false},
           Case{"the multiarch tree links back up",
                {"lib/a/libsqlite3.so.1", "lib/i386-linux-gnu/libsqlite3.so.0"},
                {{"lib/i386-linux-gnu/up", ".."}},
                "lib/i386-linux-gnu/up/a/libsqlite3.so.1",
                "lib/i386-linux-gnu/libsqlite3.so.0",
                false},
           Case{"SQLCipher in the multiarch tree only through a link",
                {"lib/store/cipher", "lib/i386-linux-gnu/libsqlite3.so.0"},
                {{"lib/i386-linux-gnu/libsqlcipher.so.0", "../store/cipher"}},
                "lib/i386-linux-gnu/libsqlcipher.so.0",
                "lib/i386-linux-gnu/libsqlite3.so.0",
                true},
       }) {
    SCOPED_TRACE(c.what);
    // Removing the tree first means no file or link from an earlier case is still there.
    fs::remove_all(Lib());
    for (const char* file : c.files) Touch(file);
    for (const auto& [link, target] : c.links) Link(link, target);
    SQLiteLibraries found = SearchSQLiteLibraries(Multiarch(), Lib());
    // The expected paths are the root text joined to relative ones, so links in them are compared
    // unresolved.
    EXPECT_EQ(found.SQLiteCipher, root.path() + c.cipher);
    EXPECT_EQ(found.SQLite3, root.path() + c.plain);
    EXPECT_EQ(found.CipherMode, c.cipher_mode);
  }
}

}  // namespace
}  // namespace tavimo
