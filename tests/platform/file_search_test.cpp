#include "platform/file_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/scratch_folder.h"

namespace tavimo {
namespace {

class GetFilePathTest : public ::testing::Test {
 protected:
  void File(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(folder_ / relative).parent_path());
    WriteFile(folder_ / relative, "");
  }
  void Link(const std::string& relative, const std::string& target) {
    std::filesystem::create_directories(std::filesystem::path(folder_ / relative).parent_path());
    ASSERT_EQ(symlink(target.c_str(), (folder_ / relative).c_str()), 0);
  }
  std::string Find(const std::string& mask, bool desc) {
    return GetFilePath(folder_.path(), mask, desc);
  }

  testing::ScratchFolder folder_;
};

TEST(MatchesMaskTest, StarIsAnyTextAndOtherCharactersStandForThemselves) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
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
  EXPECT_EQ(Find("libsqlite3.so.*", true), folder_ / "a/libsqlite3.so.0.8.6");
  EXPECT_EQ(Find("libsqlite3.so.*", false), folder_ / "a/libsqlite3.so.0");
  EXPECT_EQ(Find("libsqlcipher.so.*", true), folder_ / "b/deep/er/libsqlcipher.so.0");
  EXPECT_EQ(Find("libmissing.so.*", true), "");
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
  EXPECT_EQ(Find("libsqlite3.so.*", true), folder_ / "via/z/libsqlite3.so.0");
  EXPECT_EQ(Find("libsqlite3.so.*", false), folder_ / "files/libsqlite3.so.9");
  EXPECT_EQ(Find("libsqlite3.so.9", true), folder_ / "files/libsqlite3.so.9");
  EXPECT_EQ(Find("libsqlite3.so.99", true), "");
}

TEST_F(GetFilePathTest, TrailingSlashOfTheFolderIsNotDoubled) {
  File("lib/libsqlite3.so.0");
  EXPECT_EQ(GetFilePath(folder_.path() + "/", "libsqlite3.so.*", true),
            folder_ / "lib/libsqlite3.so.0");
}

}  // namespace
}  // namespace tavimo
