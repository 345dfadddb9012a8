#include "engine/lock_recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_server.h"

namespace tavimo {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A folder with a blank in its name, holding the database "my data.db".
class DBlockCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root_);
    db_ = root_ / "my data.db";
    journal_ = root_ / "my data.db-journal";
    backup_ = root_ / "my data.db_bkp";
  }

  // Runs the recovery; the journal is removed during pause number
  // `remove_during` (never when 0). Returns the number of pauses made.
  int Run(int remove_during = 0) {
    int pauses = 0;
    DBlockCheck(db_.string(), [&] {
      ++pauses;
      if (pauses == remove_during) fs::remove(journal_);
    });
    return pauses;
  }

  testing::TempFolder temp_;
  const fs::path root_ = fs::path(temp_.path()) / "lock recovery";
  fs::path db_, journal_, backup_;
};

TEST_F(DBlockCheckTest, WithoutJournalReturnsAtOnce) {
  Write(db_, "database");
  EXPECT_EQ(Run(), 0);
  DBlockCheck(db_.string());  // the real pause is never reached
  EXPECT_EQ(Bytes(db_), "database");
  EXPECT_FALSE(fs::exists(backup_));
}

TEST_F(DBlockCheckTest, JournalGoneAfterSomePausesTouchesNothing) {
  for (int k : {1, 2, 17, 30}) {
    Write(db_, "database");
    Write(journal_, "journal");
    EXPECT_EQ(Run(k), k);
    EXPECT_EQ(Bytes(db_), "database");
    EXPECT_FALSE(fs::exists(backup_)) << k;
  }
}

TEST_F(DBlockCheckTest, StayingJournalReplacesTheFileByACopy) {
  const std::string content("SQLite\0bytes\xff", 13);
  Write(db_, content);
  fs::permissions(db_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Write(backup_, "older backup");
  Write(journal_, "journal");
  struct stat before {};
  ASSERT_EQ(stat(db_.c_str(), &before), 0);

  EXPECT_EQ(Run(), 31);

  EXPECT_EQ(Bytes(db_), content);
  EXPECT_EQ(Bytes(backup_), content);
  EXPECT_EQ(Bytes(journal_), "journal");
  struct stat moved {
  }, copy{};
  ASSERT_EQ(stat(backup_.c_str(), &moved), 0);
  ASSERT_EQ(stat(db_.c_str(), &copy), 0);
  EXPECT_EQ(moved.st_ino, before.st_ino);  // the old file now bears the "_bkp" name
  EXPECT_NE(copy.st_ino, before.st_ino);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(copy.st_mode & 07777, before.st_mode & 07777 & ~mask);
}

TEST_F(DBlockCheckTest, JournalGoneDuringTheLastPauseStillRecovers) {
  Write(db_, "database");
  Write(journal_, "journal");
  EXPECT_EQ(Run(31), 31);
  EXPECT_EQ(Bytes(db_), "database");
  EXPECT_EQ(Bytes(backup_), "database");
}

TEST_F(DBlockCheckTest, FailedRenameNeverCopiesAnOlderBackup) {
  Write(journal_, "journal");
  Write(backup_, "older backup");
  EXPECT_EQ(Run(), 31);
  EXPECT_FALSE(fs::exists(db_));
  EXPECT_EQ(Bytes(backup_), "older backup");
}

}  // namespace
}  // namespace tavimo
