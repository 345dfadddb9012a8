#include "engine/script_runner.h"

#include <chrono>
#include <span>
#include <string_view>
#include <vector>

#include "engine/lock_recovery.h"
#include "engine/script_jumps.h"
#include "engine/script_splitting.h"
#include "engine/sql_markers.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "server/access/basic_auth.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

// How long a statement of a business connection waits for a lock that another
// process holds (a reader finishing, say) before it fails.
constexpr std::chrono::milliseconds kBusinessBusyTimeout = std::chrono::seconds(5);

// Runs `line` between the end of the sequence's transaction and the start of
// a new one, so that SQLite accepts it (VACUUM, ATTACH). A transaction not
// started yet is started first, as the library does for any raw text.
void RunOutsideTransaction(Connection& conn, const std::string& line) {
  if (!conn.TransactionStarted()) conn.StartTransaction();
  conn.ExecuteDirect("End Transaction");
  conn.ExecuteDirect(line);
  conn.ExecuteDirect("Begin Transaction");
}

// A database marked "有" is opened through SQLCipher with the administrator's
// password; every other one through plain SQLite when it was found.
std::unique_ptr<Connection> OpenBusinessDatabase(const std::string& path, std::string_view flag) {
  std::string library = SQLite3.empty() ? SQLiteCipher : SQLite3;
  std::string key;
  if (CipherMode && flag == "有") {
    key = GetPassword();
    library = SQLiteCipher;
  }
  auto open = [&] {
    SQLiteDefaultLibrary() = library;
    return Connection::Open(path, key, kBusinessBusyTimeout);
  };
  try {
    return open();
  } catch (const Failure&) {
    DBlockCheck(path);
    return open();
  }
}

// Opens the run sequence on the database of the definition lines and takes
// the VACUUM step. Returns the number of script lines that step consumed.
size_t OpenSequence(CGIContext& ctx, std::span<const std::string_view> SQLexec) {
  // A sequence left open by a caller is rolled back rather than left holding
  // its lock: the lock recovery below would otherwise wait on our own journal.
  ctx.Query.reset();
  ctx.Conn.reset();
  const std::string path(SQLexec.size() > 0 ? SQLexec[0] : std::string_view());
  DBlockCheck(path);
  ctx.Conn = OpenBusinessDatabase(path, SQLexec.size() > 1 ? SQLexec[1] : std::string_view());
  if (SQLexec.size() > 2 && AsciiUpper(SQLexec[2]) == "VACUUM;") {
    RunOutsideTransaction(*ctx.Conn, std::string(SQLexec[2]));
    return 1;
  }
  return 0;
}

bool IsSelect(std::string_view sql) {
  std::string_view text = TrimLeft(sql);
  return text.size() >= 6 && EqualsIgnoreCase(text.substr(0, 6), "SELECT");
}

// Moves SW by at most one step: a SELECT whose names differ from those of the
// current result set opens the next one.
void MoveSW(CGIContext& ctx, const std::vector<std::string>& names) {
  for (int sw = 3; sw >= 1; --sw) {
    if (ctx.SW == sw && names != ctx.Sets[sw - 1].Names) {
      ctx.SW = sw + 1;
      ctx.Sets[sw].Names = names;
    }
  }
  if (ctx.SW == 0) {
    ctx.SW = 1;
    ctx.Sets[0].Names = names;
  }
}

std::vector<std::string> ReadRow(const Statement& query, size_t columns) {
  std::vector<std::string> row;
  row.reserve(columns);
  for (size_t i = 0; i < columns; ++i) row.push_back(query.ColumnText(static_cast<int>(i)));
  return row;
}

void AppendTabRow(std::string& text, const std::vector<std::string>& row) {
  for (const std::string& value : row) {
    text.append(value);
    text.push_back('\t');
  }
  text.push_back('\n');
}

void AppendToTabField(CGIContext& ctx, std::string_view rows) {
  NameValueList& form = ctx.ARequest.ContentFields;
  form.SetValue("TAB列", form.Value("TAB列").append(rows));
}

ResultSet& CurrentSet(CGIContext& ctx) {
  return ctx.Sets[ctx.SW >= 1 && ctx.SW <= 3 ? ctx.SW - 1 : 3];
}

// The first row goes into Memory; the rows go to the current result set
// (display runs) or to the form field "TAB列" (TABSET mode); otherwise the
// first row is the only one read.
void ReadSelect(CGIContext& ctx, Statement& query, bool View) {
  const std::vector<std::string> names = query.ColumnNames();  // NameCHKList
  if (View) MoveSW(ctx, names);
  const bool all_rows = View || ctx.TABset;
  std::string tab_rows;
  for (bool first_row = true; query.Step(); first_row = false) {
    std::vector<std::string> row = ReadRow(query, names.size());
    if (first_row) {
      for (size_t i = 0; i < names.size(); ++i) Memory.SetValue(names[i], row[i]);
    }
    if (!all_rows) break;
    if (ctx.TABset) {
      AppendTabRow(tab_rows, row);
    } else {
      CurrentSet(ctx).Rows.push_back(std::move(row));
    }
  }
  // The field is set once per SELECT, not once per row, so that a long
  // SELECT does not copy the growing text again for every row.
  if (!tab_rows.empty()) AppendToTabField(ctx, tab_rows);
  ctx.TABset = false;
}

void RunStatement(CGIContext& ctx, const std::string& sql, bool View) {
  ctx.Query = ctx.Conn->Prepare(sql);
  if (IsSelect(sql)) {
    ReadSelect(ctx, *ctx.Query, View);
  } else {
    ctx.Query->Execute();
  }
  ctx.Query.reset();
}

void RunLines(CGIContext& ctx, const std::vector<std::string>& lines, const std::string& LPNo,
              bool View) {
  size_t Line = 0;
  while (Line < lines.size()) {
    const std::string& line = lines[Line];
    if (Trim(line).empty()) {
      ++Line;
    } else if (line.starts_with("--")) {
      JumpOutcome outcome = HandleCommentLine(ctx, InsetMarked(ctx, line, LPNo), lines, Line);
      if (outcome.kind == JumpOutcome::kEnd) return;
      Line = outcome.kind == JumpOutcome::kGoTo ? outcome.line : Line + 1;
    } else {
      RunStatement(ctx, Inset(ctx, line, LPNo), View);
      ++Line;
    }
  }
}

// A failed commit raises and leaves the connection with the request, which
// releases it without commit: the sequence's work is rolled back.
void CommitAndRelease(CGIContext& ctx) {
  if (ctx.Conn->TransactionStarted()) ctx.Conn->Commit();
  ctx.Query.reset();
  ctx.Conn.reset();
}

// The pre-pass (ATTACH lines run as it meets them) and the splitting, into
// the request's remembered split.
void SplitForRun(CGIContext& ctx, std::span<const std::string_view> script) {
  RememberedSplit& memo = ctx.Split;
  memo.made = false;
  memo.attach_lines.clear();
  std::string text = PrePass(script, Folder, [&ctx](const std::string& line) {
    ctx.Split.attach_lines.push_back(line);
    RunOutsideTransaction(*ctx.Conn, line);
  });
  memo.split = SplitStatements(std::move(text));
  memo.made = true;
}

}  // namespace

void SQLexecute(CGIContext& ctx, const std::string& LPNo, bool First, bool Last, bool View) {
  RememberedSplit& memo = ctx.Split;
  if (!memo.made || memo.definition != ctx.SQL) {
    memo = RememberedSplit();
    memo.definition = ctx.SQL;
  }
  // The text lines point into the remembered copy of the definition lines.
  std::vector<std::string_view> SQLexec;
  // A run that finds no open sequence opens one, as a run flagged First does.
  const bool opens = First || !ctx.Conn;
  if (opens || !memo.made) {
    SQLexec = DefinitionTextLines(memo.definition);
    memo.text_lines = SQLexec.size();
  }
  size_t script_begin = std::min<size_t>(2, memo.text_lines);
  if (opens) script_begin += OpenSequence(ctx, SQLexec);
  if (memo.made && memo.script_begin == script_begin) {
    for (const std::string& line : memo.attach_lines) RunOutsideTransaction(*ctx.Conn, line);
  } else {
    if (SQLexec.empty()) SQLexec = DefinitionTextLines(memo.definition);
    SplitForRun(ctx, std::span(SQLexec).subspan(script_begin));
    memo.script_begin = script_begin;
  }
  SQLbun = memo.split.SQLbun;
  if (opens && !ctx.Conn->TransactionStarted()) ctx.Conn->StartTransaction();
  RunLines(ctx, memo.split.lines, LPNo, View);
  if (Last) CommitAndRelease(ctx);
}

}  // namespace tavimo
