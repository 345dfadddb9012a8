// The state of one page-engine request, shared by the request handler and
// its steps. Created and released by CGI only; whatever way the request ends,
// everything it created is released, and a business connection still open is
// released without commit, which rolls its transaction back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/row_list.h"
#include "engine/script_splitting.h"
#include "platform/sqlite_connection.h"
#include "server/http/http_request.h"
#include "server/http/http_response.h"

namespace tavimo {

// Column names and rows of one result. Each row keeps its values apart, so a
// TAB or a line break inside a value stays inside that value.
struct ResultSet {
  std::vector<std::string> Names;
  RowList Rows;
  void Clear() {
    Names.clear();
    Rows.clear();
  }
};

struct CGIContext {
  CGIContext(Request& request, Response& response) : ARequest(request), AResponse(response) {}
  CGIContext(const CGIContext&) = delete;
  CGIContext& operator=(const CGIContext&) = delete;

  Request& ARequest;
  Response& AResponse;

  // The request's one connection to "VADoda.db": authentication and every
  // read of the definitions store. Declared before Conn, so that a business
  // connection still open on the same file is released first.
  ReusableConnection Definitions;

  // The business connection of the open run sequence (none between
  // sequences) and the query of the statement being run on it. Query is
  // declared after Conn so that it is released first.
  std::unique_ptr<Connection> Conn;
  std::unique_ptr<Statement> Query;

  ResultSet Menu;     // MenuNameList / MenuDataList
  ResultSet Sets[4];  // NameList1/DataList1 .. NameList4/DataList4

  std::vector<std::string> SQL;  // definition lines: path, "暗号化" flag, script
  std::string etc;               // the template in use
  int SW = 0;                    // result set (1..4) of the next SELECT; 0 = none yet
  bool TABset = false;           // rows of the next SELECT go to the form field "TAB列"
  bool SQLexecFirst = false;     // the once-per-request form preparation has not run
  bool First = false;            // next per-record run opens a run sequence
  bool Last = false;             // next per-record run ends it
  bool Loop = false;             // a multi-record input was found
  int CNT = 0;                   // "行番号:" records not yet run

  std::string org;      // the user's group
  std::string etcName;  // the template asked for by the display

  RememberedSplit Split;  // the script runner's split of the latest run
};

}  // namespace tavimo
