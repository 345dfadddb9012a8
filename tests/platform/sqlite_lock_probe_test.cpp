/*
 * Tests SQLiteWriteLockHeld, which answers whether a process other than the caller holds a write
 * lock in the byte range SQLite locks on a database file. In each case a ChildHolder runs a
 * callback that takes a record lock or opens a transaction and reports success through taken().
 * The probe is then asked from the test process. SetUp swaps the process-wide SQLiteDefaultLibrary
 * for the plain library and creates a table so the file exists. TearDown puts the saved library
 * back.
 */
#include "platform/sqlite_lock_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/descriptor.h"
#include "platform/scratch_folder.h"
#include "platform/sqlite_connection.h"
#include "support/child_holder.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

using testing::ChildHolder;

// Offset of the pending byte. The cases put the reserved byte at +1 and the shared range in the
// 510 bytes from +2 to +511, so the probed range is the 512 bytes starting here; +512 and -1 fall
// outside it.
constexpr off_t kPendingByte = 0x40000000;

// Places a record lock of `type` on `length` bytes from `start` (0: to the
// end of the file) with `command`; the process keeps it while the returned
// descriptor stays open (none when it failed).
Descriptor LockBytes(const std::string& path, short type, off_t start, off_t length,
                     int command = F_SETLK) {
  // O_CLOEXEC keeps this descriptor, and so the lock, from passing into programs the process
  // executes.
  Descriptor file(open(path.c_str(), O_RDWR | O_CLOEXEC));
  // Zero-initialised so that l_pid is 0, which F_OFD_SETLK requires.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  // A length of 0 locks from `start` to the end of the file and beyond, however far the file
  // grows.
  lock.l_len = length;
  // F_SETLK and F_OFD_SETLK fail at once on a conflicting lock instead of waiting.
  if (!file.valid() || fcntl(file.get(), command, &lock) != 0) return Descriptor();
  return file;
}

class SQLiteLockProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved so that TearDown can restore the process-wide default, which other tests also read.
    saved_library_ = SQLiteDefaultLibrary();
    SQLiteDefaultLibrary() = testing::PlainSQLiteLibrary();
    testing::ExecScript(db_, "CREATE TABLE t(v);");
  }
  void TearDown() override { SQLiteDefaultLibrary() = saved_library_; }

  testing::ScratchFolder folder_;
  // Declared after folder_ because members are built in declaration order and db_ is a path inside
  // it.
  const std::string db_ = folder_ / "t.db";
  std::string saved_library_;
};

TEST_F(SQLiteLockProbeTest, WriteLocksOfAnotherProcessInTheRangeAreSeen) {
  struct Case {
    const char* what;
    short type;
    off_t start;
    off_t length;
    bool seen;
    int command = F_SETLK;
  };
  // Every write lock that touches any of the 512 bytes is seen, including one reaching to the end
  // of the file from 0. No read lock is seen, and neither is a write lock only on the file's data.
  const Case cases[] = {
      {"pending byte", F_WRLCK, kPendingByte, 1, true},
      {"reserved byte", F_WRLCK, kPendingByte + 1, 1, true},
      {"first shared byte", F_WRLCK, kPendingByte + 2, 1, true},
      {"last shared byte", F_WRLCK, kPendingByte + 511, 1, true},
      {"a reader's shared range", F_RDLCK, kPendingByte + 2, 510, false},
      {"a read lock on the pending byte", F_RDLCK, kPendingByte, 1, false},
      {"whole shared range", F_WRLCK, kPendingByte + 2, 510, true},
      {"byte before the range", F_WRLCK, kPendingByte - 1, 1, false},
      {"byte after the range", F_WRLCK, kPendingByte + 512, 1, false},
      {"the file's data", F_WRLCK, 0, 4096, false},
      {"the whole file to its end", F_WRLCK, 0, 0, true},
      {"an open file description's write lock", F_WRLCK, kPendingByte, 1, true, F_OFD_SETLK},
      {"an open file description's read lock", F_RDLCK, kPendingByte + 2, 510, false, F_OFD_SETLK},
  };
  for (const Case& c : cases) {
    // Declared outside the callback and captured by reference so that the lock's descriptor
    // outlives the callback.
    Descriptor kept;
    ChildHolder holder([&] {
      kept = LockBytes(db_, c.type, c.start, c.length, c.command);
      return kept.valid();
    });
    // Stops the test if the lock was not taken, since probing would then test nothing.
    ASSERT_TRUE(holder.taken()) << c.what;
    EXPECT_EQ(SQLiteWriteLockHeld(db_), c.seen) << c.what;
  }
  EXPECT_FALSE(SQLiteWriteLockHeld(db_));  // every holder has ended
}

TEST_F(SQLiteLockProbeTest, WriteTransactionsOfAnotherProcessAreSeenReadersAreNot) {
  struct Case {
    const char* begin;
    bool seen;
  };
  const Case transactions[] = {
      {"BEGIN IMMEDIATE", true}, {"BEGIN EXCLUSIVE", true}, {"BEGIN", false}};
  // A deferred BEGIN only reads, so it holds a shared lock, which is not reported.
  for (const auto& [begin, seen] : transactions) {
    std::unique_ptr<Connection> held;
    ChildHolder holder([&] {
      held = Connection::Open(db_);
      held->ExecuteDirect(begin);
      held->ExecuteDirect("SELECT count(*) FROM t");  // a deferred BEGIN reads to lock
      return true;
    });
    ASSERT_TRUE(holder.taken()) << begin;
    EXPECT_EQ(SQLiteWriteLockHeld(db_), seen) << begin;
  }

  ChildHolder open_only([&] { return Connection::Open(db_) != nullptr; });
  ASSERT_TRUE(open_only.taken());
  EXPECT_FALSE(SQLiteWriteLockHeld(db_));  // an open connection outside a transaction locks nothing
}

// Closing any descriptor of the file would drop this process's locks on it:
// another process must still see the transaction after the probe.
TEST_F(SQLiteLockProbeTest, ProbeLeavesThisProcesssLocksInPlace) {
  std::unique_ptr<Connection> own = Connection::Open(db_);
  own->ExecuteDirect("BEGIN IMMEDIATE");
  // This process's own write transaction is not reported.
  EXPECT_FALSE(SQLiteWriteLockHeld(db_));
  // Another process must still see the lock after the probe above ran in this process.
  ChildHolder other([&] { return SQLiteWriteLockHeld(db_); });
  EXPECT_TRUE(other.taken()) << "the write lock of this process's transaction is gone";
  own->ExecuteDirect("COMMIT");
}

TEST_F(SQLiteLockProbeTest, OwnLocksAndMissingFilesAreNotSeen) {
  // A missing file answers false rather than failing.
  EXPECT_FALSE(SQLiteWriteLockHeld(folder_ / "missing.db"));
  Descriptor own = LockBytes(db_, F_WRLCK, kPendingByte, 512);
  ASSERT_TRUE(own.valid());
  EXPECT_FALSE(SQLiteWriteLockHeld(db_));
}

}  // namespace
}  // namespace tavimo
