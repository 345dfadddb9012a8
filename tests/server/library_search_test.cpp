#include "server/library_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_server.h"

namespace tavimo {
namespace {
namespace fs = std::filesystem;

class LibrarySearch : public ::testing::Test {
 protected:
  void Touch(const std::string& relative) {
    fs::path path = fs::path(root.path()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path).put('x');
  }
  std::string Lib() { return root.path() + "lib"; }
  std::string Multiarch() { return root.path() + "lib/i386-linux-gnu"; }
  testing::TempFolder root;
};

TEST_F(LibrarySearch, SQLCipherInTheMultiarchTreeWins) {
  Touch("lib/i386-linux-gnu/libsqlcipher.so.0");
  Touch("lib/i386-linux-gnu/libsqlite3.so.0");
  Touch("lib/other/libsqlite3.so.9");
  SQLiteLibraries found = SearchSQLiteLibraries(Multiarch(), Lib());
  EXPECT_TRUE(found.CipherMode);
  EXPECT_EQ(found.SQLiteCipher, Multiarch() + "/libsqlcipher.so.0");
  EXPECT_EQ(found.SQLite3, Multiarch() + "/libsqlite3.so.0");
}

TEST_F(LibrarySearch, SQLCipherElsewhereTakesThePlainLibraryOfTheWholeTree) {
  Touch("lib/x86_64-linux-gnu/libsqlcipher.so.0");
  Touch("lib/x86_64-linux-gnu/libsqlite3.so.0");
  Touch("lib/x86_64-linux-gnu/libsqlite3.so.0.8.6");
  SQLiteLibraries found = SearchSQLiteLibraries(Multiarch(), Lib());
  EXPECT_TRUE(found.CipherMode);
  EXPECT_EQ(found.SQLiteCipher, Lib() + "/x86_64-linux-gnu/libsqlcipher.so.0");
  EXPECT_EQ(found.SQLite3, Lib() + "/x86_64-linux-gnu/libsqlite3.so.0.8.6");
}

TEST_F(LibrarySearch, WithoutSQLCipherThePlainLibraryIsTheDefault) {
  Touch("lib/x86_64-linux-gnu/LIBSQLITE3.so.0");
  SQLiteLibraries found = SearchSQLiteLibraries(Multiarch(), Lib());
  EXPECT_FALSE(found.CipherMode);
  EXPECT_EQ(found.SQLiteCipher, Lib() + "/x86_64-linux-gnu/LIBSQLITE3.so.0");
  EXPECT_EQ(found.SQLite3, found.SQLiteCipher);
}

TEST_F(LibrarySearch, NothingFoundLeavesEverythingEmpty) {
  fs::create_directories(Lib());
  SQLiteLibraries found = SearchSQLiteLibraries(Multiarch(), Lib());
  EXPECT_FALSE(found.CipherMode);
  EXPECT_EQ(found.SQLiteCipher, "");
  EXPECT_EQ(found.SQLite3, "");
}

}  // namespace
}  // namespace tavimo
