#include "server/process_state.h"

namespace tavimo {

std::string Folder;
std::string SQLiteCipher;
std::string SQLite3;
bool CipherMode = false;
std::vector<std::string> log;
NameValueList Memory;
std::string IPAddess;
std::string SQLname;
std::string SQLbun;
int Port = 80;

void ForgetLatestDefinition() {
  // Swapped with empty strings, so that a large name or script of the
  // previous request gives its memory back rather than waiting in them.
  std::string().swap(SQLname);
  std::string().swap(SQLbun);
}

}  // namespace tavimo
