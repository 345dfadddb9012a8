#include "engine/lock_recovery.h"

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "platform/sqlite_lock_probe.h"

namespace tavimo {
namespace {

constexpr int kMaxPauses = 31;

// A journal alone proves nothing: a process killed in its transaction leaves
// one behind that SQLite ignores (or rolls back itself, when it is hot). A
// transaction is under way only while some process also holds a write lock
// among SQLite's lock bytes of the database file; readers hold none.
bool WriteTransactionUnderWay(const std::string& DBname) {
  return FileExists(DBname + "-journal") && SQLiteWriteLockHeld(DBname);
}

// Moves the database aside and copies it back under its own name. A failed
// copy would leave the name to a partial file (or to nothing, so the next
// open would create an empty database): the moved file is put back instead.
void ReplaceByCopy(const std::string& DBname) {
  const std::string backup = DBname + "_bkp";
  if (!RenameFile(DBname, backup)) return;
  if (CopyFile(backup, DBname)) return;
  DeleteFile(DBname);
  RenameFile(backup, DBname);
}

}  // namespace

void DBlockCheck(const std::string& DBname) {
  DBlockCheck(DBname, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
}

void DBlockCheck(const std::string& DBname, const std::function<void()>& pause) {
  for (int pauses = 0; pauses < kMaxPauses; ++pauses) {
    if (!WriteTransactionUnderWay(DBname)) return;
    pause();
  }
  ReplaceByCopy(DBname);
}

}  // namespace tavimo
