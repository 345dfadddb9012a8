/*
 * Tests how an uploaded file's target is chosen and written under the "images/" folder of a
 * program folder. LeavesFolder decides whether a relative path escapes its folder. PlanUpload
 * turns the form fields パス and ファイル名変更 plus the client's file name into a folder, a name and a
 * delete flag. StoreUpload applies that plan on disk in a scratch folder. Form builds the field
 * list from "name=value" lines.
 */
#include "engine/file_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/upload_fixture.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/scratch_folder.h"

namespace tavimo {
namespace {

using namespace std::string_literals;

// Only a whole ".." component, a leading slash or a NUL byte leaves the folder. ".." inside a
// longer name ("a..b", "..a", "...") and "./" do not, and the empty path stays inside.
TEST(LeavesFolderTest, ParentComponentsLeadingSlashAndNul) {
  struct Case {
    std::string path;
    bool leaves;
  };
  // The s suffix keeps the embedded NUL bytes, which a plain C string would cut off.
  const Case cases[] = {
      {"", false},    {"sub", false},   {"sub/deeper", false}, {"a..b", false},
      {"..a", false}, {"a/...", false}, {"./sub", false},      {"..", true},
      {"../x", true}, {"sub/..", true}, {"sub/../x", true},    {"a//../b", true},
      {"/etc", true}, {"/", true},      {"..\0x"s, true},      {"a\0"s, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LeavesFolder(c.path), c.leaves) << ::testing::PrintToString(c.path);
  }
}

NameValueList Form(std::initializer_list<std::string> lines) {
  NameValueList fields;
  for (const std::string& line : lines) fields.Add(line);
  return fields;
}

// The folder is root + "images/" + the パス value + "/". The client name loses any folder part, so
// "C:/Users/me/Photo.JPG" becomes "Photo.JPG".
TEST(PlanUploadTest, FolderAndName) {
  struct Case {
    NameValueList fields;
    std::string client_name;
    std::string path, name;
    bool remove;
  };
  // A rename keeps only the last extension, in small letters. "a.tar.GZ" with 品番=A001 gives
  // "A001.gz", and "README" gives "A001". The delete flag needs the base name to be exactly 削除, so
  // "削除済.jpg" is stored normally.
  const Case cases[] = {
      {Form({}), "Photo.JPG", "/app/images/", "Photo.JPG", false},
      {Form({"パス=sub"}), "Photo.JPG", "/app/images/sub/", "Photo.JPG", false},
      {Form({"パス=sub/deeper"}), "a.png", "/app/images/sub/deeper/", "a.png", false},
      {Form({}), "C:/Users/me/Photo.JPG", "/app/images/", "Photo.JPG", false},
      // the rename: the named field's value and the extension in small letters
      {Form({"ファイル名変更=品番", "品番=A001"}), "Photo.JPG", "/app/images/", "A001.jpg", false},
      {Form({"ファイル名変更=品番", "品番=A001"}), "README", "/app/images/", "A001", false},
      {Form({"ファイル名変更=品番", "品番=A001"}), "a.tar.GZ", "/app/images/", "A001.gz", false},
      // an empty rename field or an empty named field keeps the client's name
      {Form({"ファイル名変更=品番", "品番="}), "Photo.JPG", "/app/images/", "Photo.JPG", false},
      {Form({"ファイル名変更=", "品番=A001"}), "Photo.JPG", "/app/images/", "Photo.JPG", false},
      // "削除" deletes the target named as a store would name it
      {Form({"ファイル名変更=品番", "品番=A001"}), "削除.jpg", "/app/images/", "A001.jpg", true},
      {Form({}), "削除", "/app/images/", "削除", true},
      {Form({}), "削除済.jpg", "/app/images/", "削除済.jpg", false},
  };
  for (const Case& c : cases) {
    UploadTarget target = PlanUpload("/app/", c.fields, c.client_name);
    EXPECT_EQ(target.UploadPath, c.path) << c.client_name;
    EXPECT_EQ(target.UploadFileName, c.name) << c.client_name;
    EXPECT_EQ(target.remove, c.remove) << c.client_name;
  }
}

// A folder or renamed name with a parent component or a leading slash throws. So does a client
// name of "..".
TEST(PlanUploadTest, RefusesFolderOrNameLeavingImages) {
  const NameValueList refused[] = {
      Form({"パス=../x"}),
      Form({"パス=/etc"}),
      Form({"パス=sub/../.."}),
      Form({"ファイル名変更=品番", "品番=../../x"}),
      Form({"ファイル名変更=品番", "品番=/tmp/x"}),
  };
  for (const NameValueList& fields : refused) {
    EXPECT_THROW(PlanUpload("/app/", fields, "a.jpg"), Failure) << fields.Text();
  }
  EXPECT_THROW(PlanUpload("/app/", Form({}), ".."), Failure);
}

class StoreUploadTest : public ::testing::Test {
 protected:
  // Only images/sub is created. "missing" stays absent for the failure test.
  StoreUploadTest() { std::filesystem::create_directories(images_ + "sub"); }

  testing::ScratchFolder scratch_;
  // This is initialised after scratch_ because members are built in declaration order.
  const std::string folder_ = scratch_.path() + "/";
  const std::string images_ = folder_ + "images/";
};

TEST_F(StoreUploadTest, StoresUnderTheChosenFolderAndName) {
  StoreUpload(folder_, Form({"パス=sub", "ファイル名変更=品番", "品番=A001"}),
              testing::Upload("Photo.JPG", "jpeg bytes"));
  EXPECT_EQ(ReadFile(images_ + "sub/A001.jpg"), "jpeg bytes");

  StoreUpload(folder_, Form({}), testing::Upload("Photo.JPG", "other"));
  EXPECT_EQ(ReadFile(images_ + "Photo.JPG"), "other");
  // A second upload under the same name replaces the earlier content.
  StoreUpload(folder_, Form({}), testing::Upload("Photo.JPG", "new"));
  EXPECT_EQ(ReadFile(images_ + "Photo.JPG"), "new");  // an existing file is emptied first
}

// With the delete flag, the target named as a store would name it (sub/A001.jpg) is removed, and
// the uploaded bytes are never written. A repeat with the target already gone does not throw.
TEST_F(StoreUploadTest, DeleteUploadRemovesTheTargetAndStoresNothing) {
  WriteFile(images_ + "sub/A001.jpg", "old");
  const NameValueList fields = Form({"パス=sub", "ファイル名変更=品番", "品番=A001"});
  StoreUpload(folder_, fields, testing::Upload("削除.jpg", "x"));
  EXPECT_FALSE(FileExists(images_ + "sub/A001.jpg"));
  EXPECT_FALSE(FileExists(images_ + "sub/削除.jpg"));
  StoreUpload(folder_, fields, testing::Upload("削除.jpg", "x"));  // a missing target is fine
}

// The Failure text carries the full target path, and the missing folder is not created on the way.
TEST_F(StoreUploadTest, FailuresNameThePath) {
  try {
    StoreUpload(folder_, Form({"パス=missing"}), testing::Upload("a.txt", "x"));
    FAIL() << "a missing folder must fail";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find(images_ + "missing/a.txt"), std::string::npos)
        << failure.what();
  }
  EXPECT_FALSE(DirectoryExists(images_ + "missing"));  // folders are never created
}

// Both refusals throw before any write or delete, so the file one level above images/ keeps
// "keep".
TEST_F(StoreUploadTest, RefusedPathTouchesNothing) {
  WriteFile(folder_ + "victim.txt", "keep");
  EXPECT_THROW(StoreUpload(folder_, Form({"パス=.."}), testing::Upload("victim.txt", "x")),
               Failure);
  EXPECT_THROW(StoreUpload(folder_, Form({"パス=sub/../..", "ファイル名変更=n", "n=victim"}),
                           testing::Upload("削除.txt", "x")),
               Failure);
  EXPECT_EQ(ReadFile(folder_ + "victim.txt"), "keep");
}

TEST_F(StoreUploadTest, ControlCharactersInNamesStoreAndDeleteNothing) {
  WriteFile(images_ + "A001.jpg", "keep");
  struct Case {
    NameValueList fields;
    std::string client_name;
  };
  // Each case puts a control byte (LF, tab, DEL, CR, 0x01, 0x1f) into the client name, the folder
  // or the rename field. The 0x1f literal is split so that "001" is not read as more hex digits.
  const Case cases[] = {
      {Form({}), "lf\nX-Injected: yes.jpg"},
      {Form({}), "tab\t.jpg"},
      {Form({}), "del\x7f.jpg"},
      {Form({}), "sub\r/削除.jpg"},  // only the folder part holds it
      {Form({"パス=sub\n"}), "a.jpg"},
      {Form({"パス=sub\x01"}), "削除.jpg"},
      {Form({"ファイル名変更=品番", "品番=A001\r"}), "a.jpg"},
      {Form({"ファイル名変更=品番",
             "品番=A\x1f"
             "001"}),
       "削除.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(StoreUpload(folder_, c.fields, testing::Upload(c.client_name, "x")), Failure)
        << ::testing::PrintToString(c.client_name) << " " << c.fields.Text();
  }
  // The rename case ending in CR would otherwise target A001.jpg, so its content must still be
  // "keep".
  EXPECT_EQ(ReadFile(images_ + "A001.jpg"), "keep");
  std::vector<std::string> stored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(images_)) {
    stored.push_back(entry.path().filename().string());
  }
  // Only A001.jpg and sub remain, so no refused case left a file behind.
  EXPECT_EQ(stored.size(), 2u);  // A001.jpg and sub
  // Names from outside ASCII stay allowed.
  StoreUpload(folder_, Form({"パス=sub"}), testing::Upload("写真 №1.jpg", "ok"));
  // A space and non-ASCII characters such as № are stored as given.
  EXPECT_EQ(ReadFile(images_ + "sub/写真 №1.jpg"), "ok");
}

}  // namespace
}  // namespace tavimo
