// Test support for the engine's database steps: a temporary program folder
// with the process-wide state pointing at it, and small helpers that build
// and read SQLite files directly.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/file_search.h"
#include "platform/scratch_folder.h"
#include "platform/sqlite_connection.h"
#include "server/process_state.h"
#include "support/test_server.h"

namespace tavimo::testing {

using testing::FailureMessage;

// The plain SQLite library as start-up finds it (the search walks /usr/lib, so
// it runs once).
inline const std::string& PlainLibrary() {
  static const std::string library = GetFilePath("/usr/lib", "libsqlite3.so.*", true);
  return library;
}

inline std::unique_ptr<Connection> OpenPlain(const std::string& path) {
  SQLiteDefaultLibrary() = PlainLibrary();
  return Connection::Open(path);
}

// Runs each statement on its own (a text runs only its first statement).
inline void Exec(const std::string& path, const std::vector<std::string>& statements) {
  std::unique_ptr<Connection> db = OpenPlain(path);
  for (const std::string& sql : statements) db->ExecuteDirect(sql);
}

inline std::vector<std::vector<std::string>> Rows(const std::string& path, const std::string& sql) {
  std::unique_ptr<Connection> db = OpenPlain(path);
  std::unique_ptr<Statement> query = db->Prepare(sql);
  std::vector<std::vector<std::string>> rows;
  while (query->Step()) {
    rows.emplace_back();
    for (int i = 0; i < query->ColumnCount(); ++i) rows.back().push_back(query->ColumnText(i));
  }
  return rows;
}

// A temporary program folder (`Folder`) with the library settings of a
// machine without SQLCipher; every process-wide value that the engine's
// database steps touch is restored afterwards.
class EngineFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(PlainLibrary().empty()) << "no libsqlite3.so.* under /usr/lib";
    Folder = folder_.path() + "/";
    SQLiteCipher = PlainLibrary();
    SQLite3 = PlainLibrary();
    CipherMode = false;
    Memory.Clear();
  }
  void TearDown() override {
    Folder = saved_folder_;
    SQLiteCipher = saved_cipher_;
    SQLite3 = saved_sqlite3_;
    CipherMode = saved_cipher_mode_;
    Memory = saved_memory_;
    SQLbun = saved_sqlbun_;
    SQLiteDefaultLibrary() = saved_library_;
  }

  ScratchFolder folder_;

 private:
  std::string saved_folder_ = Folder;
  std::string saved_cipher_ = SQLiteCipher;
  std::string saved_sqlite3_ = SQLite3;
  bool saved_cipher_mode_ = CipherMode;
  NameValueList saved_memory_ = Memory;
  std::string saved_sqlbun_ = SQLbun;
  std::string saved_library_ = SQLiteDefaultLibrary();
};

}  // namespace tavimo::testing
