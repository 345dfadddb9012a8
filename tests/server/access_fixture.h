// Shared pieces of the access-control tests: an installation folder with its
// own "VADoda.db", a stand-in for the network tools, and a response that
// writes into a string.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scratch_folder.h"
#include "platform/sqlite_connection.h"
#include "server/access/machine_phrase.h"
#include "server/http/http_response.h"
#include "server/process_state.h"
#include "support/test_server.h"

namespace tavimo::testing {

// The address the stand-in tools report. The tests' expected values were
// made under it by a separate Blowfish implementation.
inline const std::string kPhrase = "0a:1b:2c:3d:4e:5f";
// "password1234" and the empty text enciphered under kPhrase.
inline const std::string kStoredPassword1234 = "KbpNLOjtXmRoAxXbjAxQAw==";
inline const std::string kStoredEmptyPassword = "UwDXrjSwtBQ=";

// Network tools that report kPhrase for "eth0" and count their runs.
struct FakeNetworkTools {
  int runs = 0;
  bool has_interfaces = true;

  PhraseCommandRunner Runner() {
    return [this](const std::string& program, const std::vector<std::string>& args) {
      ++runs;
      bool eth0 = program == "/sbin/ip" && args.back() == "eth0";
      return has_interfaces && eth0 ? "2: eth0: <UP>\n    link/ether " + kPhrase + " brd x\n"
                                    : std::string();
    };
  }
};

// A temporary program folder with "images" and "menu"; Folder and
// SQLiteCipher point at it and the plain SQLite library while it lives.
class Installation {
 public:
  Installation() : saved_folder_(Folder), saved_library_(SQLiteCipher) {
    Folder = folder_.path() + "/";
    SQLiteCipher = PlainSQLiteLibrary();
    std::filesystem::create_directory(folder_ / "images");
    std::filesystem::create_directory(folder_ / "menu");
  }
  ~Installation() {
    Folder = saved_folder_;
    SQLiteCipher = saved_library_;
  }

  std::string Path(const std::string& name) const { return folder_ / name; }

  // Opens a database file of the folder directly, for setting up and checking.
  std::unique_ptr<Connection> Open(const std::string& name = "VADoda.db") const {
    SQLiteDefaultLibrary() = PlainSQLiteLibrary();
    return Connection::Open(Path(name));
  }

  // Runs statements on "VADoda.db".
  void Execute(const std::vector<std::string>& statements) const {
    std::unique_ptr<Connection> connection = Open();
    for (const std::string& sql : statements) connection->ExecuteDirect(sql);
  }

  // Every row of a query as its values joined by "|".
  std::vector<std::string> Rows(const std::string& sql,
                                const std::string& name = "VADoda.db") const {
    return QueryRows(Path(name), sql);
  }

 private:
  ScratchFolder folder_;
  std::string saved_folder_;
  std::string saved_library_;
};

// Collects what a response sends.
struct Wire {
  std::string bytes;
  ResponseSink Sink() {
    return [this](std::string_view piece) { bytes.append(piece); };
  }
};

}  // namespace tavimo::testing
