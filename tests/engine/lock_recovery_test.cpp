#include "engine/lock_recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/descriptor.h"
#include "platform/sqlite_connection.h"
#include "support/child_holder.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

namespace fs = std::filesystem;
using testing::ChildHolder;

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

  // Another process takes SQLite's reserved byte of the database, as a
  // writing transaction does, and keeps it until the test ends it.
  void HoldWriteLock() {
    // The child keeps this descriptor: it never returns from the constructor.
    Descriptor file;
    holder_ = std::make_unique<ChildHolder>([&] {
      file = Descriptor(open(db_.c_str(), O_RDWR | O_CLOEXEC));
      struct flock reserved {};
      reserved.l_type = F_WRLCK;
      reserved.l_whence = SEEK_SET;
      reserved.l_start = 0x40000001;
      reserved.l_len = 1;
      return file.valid() && fcntl(file.get(), F_SETLK, &reserved) == 0;
    });
    ASSERT_TRUE(holder_->taken());
  }

  // Runs the recovery; `during_pause` runs in every pause with the number of
  // that pause. Returns the number of pauses made.
  int Run(const std::function<void(int)>& during_pause = [](int) {}) {
    int pauses = 0;
    DBlockCheck(db_.string(), [&] { during_pause(++pauses); });
    return pauses;
  }

  testing::TempFolder temp_;
  const fs::path root_ = fs::path(temp_.path()) / "lock recovery";
  fs::path db_, journal_, backup_;
  std::unique_ptr<ChildHolder> holder_;
};

TEST_F(DBlockCheckTest, WithoutJournalReturnsAtOnce) {
  Write(db_, "database");
  HoldWriteLock();
  EXPECT_EQ(Run(), 0);
  DBlockCheck(db_.string());  // the real pause is never reached
  EXPECT_EQ(Bytes(db_), "database");
  EXPECT_FALSE(fs::exists(backup_));
}

// What a process killed in its transaction leaves: a journal that nobody
// holds a lock for. SQLite deals with it when it opens the file.
TEST_F(DBlockCheckTest, JournalThatNoProcessHoldsCostsNoPause) {
  Write(db_, "database");
  Write(journal_, std::string(512, '\0'));
  EXPECT_EQ(Run(), 0);
  DBlockCheck(db_.string());
  EXPECT_EQ(Bytes(db_), "database");
  EXPECT_EQ(Bytes(journal_), std::string(512, '\0'));
  EXPECT_FALSE(fs::exists(backup_));
}

TEST_F(DBlockCheckTest, JournalGoneAfterSomePausesTouchesNothing) {
  Write(db_, "database");
  HoldWriteLock();
  for (int k : {1, 2, 17, 30}) {
    Write(journal_, "journal");
    EXPECT_EQ(Run([&](int pause) {
                if (pause == k) fs::remove(journal_);
              }),
              k);
    EXPECT_EQ(Bytes(db_), "database");
    EXPECT_FALSE(fs::exists(backup_)) << k;
  }
}

TEST_F(DBlockCheckTest, HolderDyingDuringThePausesEndsThem) {
  Write(db_, "database");
  Write(journal_, "journal");
  for (int k : {1, 30}) {
    HoldWriteLock();
    EXPECT_EQ(Run([&](int pause) {
                if (pause == k) holder_->Kill();
              }),
              k);
    EXPECT_EQ(Bytes(db_), "database");
    EXPECT_EQ(Bytes(journal_), "journal");
    EXPECT_FALSE(fs::exists(backup_)) << k;
  }
}

TEST_F(DBlockCheckTest, StayingJournalReplacesTheFileByACopy) {
  const std::string content("SQLite\0bytes\xff", 13);
  Write(db_, content);
  fs::permissions(db_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Write(backup_, "older backup");
  Write(journal_, "journal");
  HoldWriteLock();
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
  HoldWriteLock();
  EXPECT_EQ(Run([&](int pause) {
              if (pause == 31) fs::remove(journal_);
            }),
            31);
  EXPECT_EQ(Bytes(db_), "database");
  EXPECT_EQ(Bytes(backup_), "database");
}

// Nobody can hold a lock on a name that names no file.
TEST_F(DBlockCheckTest, MissingDatabaseNeverGetsAnOlderBackup) {
  Write(journal_, "journal");
  Write(backup_, "older backup");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(fs::exists(db_));
  EXPECT_EQ(Bytes(backup_), "older backup");
}

// Another process's real write transaction: the recovery waits it out and
// moves the held file aside; the database's name then serves a copy that
// this process can write although the other one still holds its transaction.
TEST_F(DBlockCheckTest, AnotherProcesssWriteTransactionIsWaitedOutThenMovedAside) {
  const std::string saved_library = SQLiteDefaultLibrary();
  SQLiteDefaultLibrary() = testing::PlainSQLiteLibrary();
  testing::ExecScript(db_.string(), "CREATE TABLE t(v);");
  std::unique_ptr<Connection> held;
  ChildHolder writer([&] {
    held = Connection::Open(db_.string());
    held->ExecuteDirect("BEGIN IMMEDIATE");
    held->ExecuteDirect("INSERT INTO t VALUES('held')");
    return true;
  });
  ASSERT_TRUE(writer.taken());
  ASSERT_TRUE(fs::exists(journal_));

  EXPECT_EQ(Run(), 31);
  EXPECT_TRUE(fs::exists(backup_));
  EXPECT_TRUE(fs::exists(journal_));
  std::unique_ptr<Connection> served = Connection::Open(db_.string());
  served->ExecuteDirect("INSERT INTO t VALUES('served')");
  served.reset();
  writer.Release();

  EXPECT_EQ(testing::QueryRows(db_.string(), "SELECT v FROM t"),
            std::vector<std::string>{"served"});
  SQLiteDefaultLibrary() = saved_library;
}

}  // namespace
}  // namespace tavimo
