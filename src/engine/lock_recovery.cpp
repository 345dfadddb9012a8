#include "engine/lock_recovery.h"

#include <chrono>
#include <thread>

#include "platform/files.h"

namespace tavimo {
namespace {

constexpr int kMaxPauses = 31;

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
  const std::string journal = DBname + "-journal";
  for (int pauses = 0; pauses < kMaxPauses; ++pauses) {
    if (!FileExists(journal)) return;
    pause();
  }
  ReplaceByCopy(DBname);
}

}  // namespace tavimo
