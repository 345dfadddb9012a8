#include "platform/sqlite_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/failure.h"

namespace tavimo {
namespace {

struct HandleCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, HandleCloser>;

[[noreturn]] void FailLoad(const std::string& path) {
  throw Failure("Can not load SQLite client library \"" + path + "\". Check your installation.");
}

// Takes one function from the library; a missing one means the file is no
// usable SQLite library.
template <typename Function>
void Take(void* handle, const char* name, const std::string& path, Function& target) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) FailLoad(path);
  target = reinterpret_cast<Function>(symbol);
}

SQLiteApi TakeFunctions(void* handle, const std::string& path) {
  SQLiteApi api{};
  Take(handle, "sqlite3_config", path, api.config);
  Take(handle, "sqlite3_open_v2", path, api.open_v2);
  Take(handle, "sqlite3_close_v2", path, api.close_v2);
  Take(handle, "sqlite3_errmsg", path, api.errmsg);
  Take(handle, "sqlite3_busy_timeout", path, api.busy_timeout);
  Take(handle, "sqlite3_get_autocommit", path, api.get_autocommit);
  Take(handle, "sqlite3_prepare_v2", path, api.prepare_v2);
  Take(handle, "sqlite3_step", path, api.step);
  Take(handle, "sqlite3_finalize", path, api.finalize);
  Take(handle, "sqlite3_bind_parameter_index", path, api.bind_parameter_index);
  Take(handle, "sqlite3_bind_text", path, api.bind_text);
  Take(handle, "sqlite3_column_count", path, api.column_count);
  Take(handle, "sqlite3_column_name", path, api.column_name);
  Take(handle, "sqlite3_column_value", path, api.column_value);
  Take(handle, "sqlite3_value_type", path, api.value_type);
  Take(handle, "sqlite3_value_int64", path, api.value_int64);
  Take(handle, "sqlite3_value_double", path, api.value_double);
  Take(handle, "sqlite3_value_text", path, api.value_text);
  Take(handle, "sqlite3_value_blob", path, api.value_blob);
  Take(handle, "sqlite3_value_bytes", path, api.value_bytes);
  api.key = reinterpret_cast<decltype(api.key)>(dlsym(handle, "sqlite3_key"));
  return api;
}

SQLiteApi Load(const std::string& path) {
  // An empty name would make dlopen hand back the program itself.
  if (path.empty()) FailLoad(path);
  LibraryHandle handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) FailLoad(path);
  SQLiteApi api = TakeFunctions(handle.get(), path);
  // Settings of the whole library, accepted only before its first use; a
  // library file that was loaded already under another name keeps its own.
  (void)api.config(SQLITE_CONFIG_MEMSTATUS, 0);
  // A usable library stays loaded for the life of the process: connections
  // and statements opened through it may outlive any one caller.
  (void)handle.release();
  return api;
}

}  // namespace

const SQLiteApi& LoadSQLiteLibrary(const std::string& path) {
  static std::mutex mutex;
  // std::map never moves its elements, so the references handed out stay valid.
  static std::map<std::string, SQLiteApi> libraries;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = libraries.find(path);
  if (found == libraries.end()) found = libraries.emplace(path, Load(path)).first;
  return found->second;
}

}  // namespace tavimo
