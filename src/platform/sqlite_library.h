// The SQLite library loaded at run time. The program never links libsqlite3:
// each library file (plain SQLite or SQLCipher) is opened with its own local
// symbol scope, so both can be loaded side by side, and every function the
// connection layer needs is taken from that handle into one table.
#pragma once

#include <sqlite3.h>

#include <string>

namespace tavimo {

struct SQLiteApi {
  int (*config)(int option, ...);
  int (*open_v2)(const char* path, sqlite3** db, int flags, const char* vfs);
  int (*close_v2)(sqlite3* db);
  const char* (*errmsg)(sqlite3* db);
  int (*busy_timeout)(sqlite3* db, int milliseconds);
  int (*get_autocommit)(sqlite3* db);
  int (*prepare_v2)(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt,
                    const char** tail);
  int (*step)(sqlite3_stmt* stmt);
  int (*finalize)(sqlite3_stmt* stmt);
  int (*bind_parameter_index)(sqlite3_stmt* stmt, const char* name);
  int (*bind_text)(sqlite3_stmt* stmt, int index, const char* text, int bytes,
                   void (*destructor)(void*));
  int (*column_count)(sqlite3_stmt* stmt);
  const char* (*column_name)(sqlite3_stmt* stmt, int i);
  sqlite3_value* (*column_value)(sqlite3_stmt* stmt, int i);
  int (*value_type)(sqlite3_value* value);
  sqlite3_int64 (*value_int64)(sqlite3_value* value);
  double (*value_double)(sqlite3_value* value);
  const unsigned char* (*value_text)(sqlite3_value* value);
  const void* (*value_blob)(sqlite3_value* value);
  int (*value_bytes)(sqlite3_value* value);
  // SQLCipher only; null for a plain SQLite library.
  int (*key)(sqlite3* db, const void* key, int bytes);
};

// The function table of the library at `path` (a file name searched the
// dynamic loader's way, or a path). The first call for a path loads the file;
// the table and the library then stay for the life of the process, and later
// calls return the same table. A library loaded here keeps no memory
// statistics (nobody reads them), which spares a mutex around every
// allocation.
// Raises Failure("Can not load SQLite client library "<path>". Check your
// installation.") when the file cannot be loaded or lacks a needed function;
// nothing is kept then, so a later call tries again.
const SQLiteApi& LoadSQLiteLibrary(const std::string& path);

}  // namespace tavimo
