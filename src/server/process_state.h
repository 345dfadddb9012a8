// The process-wide state of the server, set by start-up in the order it runs
// and shared by all requests in turn (one request at a time, one thread).
#pragma once

#include <string>
#include <vector>

#include "platform/name_value_list.h"

namespace tavimo {

extern std::string Folder;        // the executable's folder, ending with "/"
extern std::string SQLiteCipher;  // library that database accesses load by default
extern std::string SQLite3;       // the plain SQLite library, may be empty
extern bool CipherMode;           // an SQLCipher library was found
// The request log lines not yet written to "log.txt": empty after every
// successful write, a line whose write failed waits here for the next one.
// The file keeps the history; start-up only checks that it can be read.
extern std::vector<std::string> log;
extern NameValueList Memory;  // the variable store read by the markers
extern std::string IPAddess;  // the server's address list (GetIpAddrList)
extern std::string SQLname;   // definition name of the latest page-engine request
extern std::string SQLbun;    // the last script text as split into statements
extern int Port;              // the listening port
// Forgets the definition name and script of earlier requests, so that the
// error page of this one never shows another user's: called first by every
// handler that can fail.
void ForgetLatestDefinition();

}  // namespace tavimo
