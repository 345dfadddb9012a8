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
  SQLname.clear();
  SQLbun.clear();
}

}  // namespace tavimo
