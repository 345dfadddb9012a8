// Entry point: the start-up sequence of the server and its route table.
// Everything the server needs comes from where its executable lies: the
// folder holds the databases, the log and the pages; the port is written
// into the executable's own file name.
#include <cstdio>
#include <exception>
#include <string>

#include "engine/request_handler.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "server/access/address_list.h"
#include "server/http/http_service.h"
#include "server/library_search.h"
#include "server/pages/error_page.h"
#include "server/pages/registration.h"
#include "server/pages/upload_page.h"
#include "server/port_rule.h"
#include "server/process_state.h"
#include "server/system_log.h"

namespace tavimo {
namespace {

constexpr int kStartupFailureStatus = 217;

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

void FindSQLiteLibraries() {
  SQLiteLibraries found = SearchSQLiteLibraries();
  SQLiteCipher = found.SQLiteCipher;
  SQLite3 = found.SQLite3;
  CipherMode = found.CipherMode;
}

// The log list starts empty: lines are appended to "log.txt" as they come,
// and the file's earlier lines stay where they are. Anything named
// "log.txt" counts as existing, so a folder of that name is reported as a log
// that cannot be read rather than silently replaced.
void CheckLog() {
  log.clear();
  std::string path = Folder + "log.txt";
  if (FileExists(path) || DirectoryExists(path)) CheckReadable(path);
}

// The route table is decided once: with "VADoda.db" the page engine serves,
// without it only the registration page does.
void RegisterRoutes(HttpService& service) {
  if (FileExists(Folder + "VADoda.db")) {
    service.RegisterFileLocation("images", Folder + "images/");
    // Uploads are stored there: received in the same folder, they need no copy.
    service.SetSpoolFolder(Folder + "images/");
    service.RegisterRoute("/", CGI, true);
    service.RegisterRoute("/upload", Upload, false);
  } else {
    service.RegisterRoute("/", Init, true);
  }
}

[[noreturn]] void ReportStartupFailure(const std::exception& failure) {
  const auto* own = dynamic_cast<const Failure*>(&failure);
  std::fprintf(stderr, "An unhandled exception occurred: %s\n%s\n",
               own ? own->kind().c_str() : "Exception", failure.what());
  std::exit(kStartupFailureStatus);
}

}  // namespace
}  // namespace tavimo

int main() {
  using namespace tavimo;
  SetHeapThresholds();
  HttpService service;
  std::string executable;
  try {
    service.SetExceptionHook(MyShowRequestException);
    executable = ExecutablePath();
    Folder = FolderOf(executable);
    FindSQLiteLibraries();
    CheckLog();
    Memory.Clear();
    IPAddess = GetIpAddrList();
    RegisterRoutes(service);
    service.SetTitle(kSystemLogTitle);
    service.SetPort(PortFromExecutablePath(executable));
    Port = service.Port();
  } catch (const std::exception& failure) {
    ReportStartupFailure(failure);
  }
  try {
    service.Run();
  } catch (const std::exception& failure) {
    std::printf("An unhandled exception occurred: %s.\n", failure.what());
    std::fflush(stdout);
  }
  Memory.Clear();
  log.clear();
  return 0;
}
