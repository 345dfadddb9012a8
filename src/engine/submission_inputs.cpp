#include "engine/submission_inputs.h"

#include <string_view>
#include <vector>

#include "engine/csv_file.h"
#include "engine/csv_rows.h"
#include "engine/file_store.h"
#include "platform/text.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

constexpr std::string_view kRecordMark = "行番号";
constexpr std::string_view kRecordPrefix = "行番号:";

bool Contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

void RunStartScript(CGIContext& ctx, const ScriptSteps& steps) {
  if (!steps.load(ctx, "入力開始時のSQL文等")) return;
  steps.run(ctx, "", true, true);
  ctx.TABset = false;
}

// Counts the numbered records, stores uploads and reads an uploaded CSV file
// into "CSV列", over the fields that were there before it started.
void ScanFields(CGIContext& ctx) {
  NameValueList& fields = ctx.ARequest.ContentFields;
  const std::vector<UploadedFile>& files = ctx.ARequest.Files;
  const size_t count = fields.Count();
  for (size_t i = 0; i < count; ++i) {
    const std::string name(fields.NameAt(i));
    if (name.starts_with(kRecordPrefix)) ++ctx.CNT;
    if (name == "ファイル" && !files.empty()) StoreUpload(Folder, fields, files.front());
    if (EqualsIgnoreCase(name, "CSVファイル")) {
      ctx.Loop = true;
      if (!files.empty()) fields.SetValue("CSV列", CsvFileLines(files.front().ReadAll()));
    }
  }
}

// One run; the run after a run flagged Last opens a new sequence.
void RunRecord(CGIContext& ctx, const ScriptSteps& steps, const std::string& LPNo) {
  steps.run(ctx, LPNo, ctx.First, ctx.Last);
  ctx.First = ctx.Last;
}

// The field's value without CR, cut at LF, empty rows left out.
std::vector<std::string> RowsOf(std::string_view value) {
  std::vector<std::string> rows;
  std::string text = ReplaceAll(value, "\r", "");
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) rows.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

void RunRows(CGIContext& ctx, const ScriptSteps& steps, const std::string& name,
             const std::string& value) {
  ctx.Loop = true;
  const bool csv = Contains(name, "CSV列");
  const std::vector<std::string> rows = RowsOf(value);
  for (size_t j = 0; j < rows.size(); ++j) {
    if (j + 1 == rows.size()) ctx.Last = true;
    ctx.ARequest.ContentFields.SetValue("行番号", std::to_string(j + 1));
    RunRecord(ctx, steps, csv ? CsvRowKey(rows[j]) : rows[j] + "\t");
  }
}

// Returns true when the record loop ends here (the run was flagged Last).
bool RunNumberedRecord(CGIContext& ctx, const ScriptSteps& steps, const std::string& name) {
  ctx.Loop = true;
  if (--ctx.CNT <= 0) ctx.Last = true;
  RunRecord(ctx, steps, name.substr(kRecordMark.size()));
  return ctx.Last;
}

// Fields added while it runs ("行番号", fields the markers add) take no part,
// but they count when a field is tested for being the last one.
void RunRecords(CGIContext& ctx, const ScriptSteps& steps) {
  NameValueList& fields = ctx.ARequest.ContentFields;
  const size_t count = fields.Count();
  for (size_t i = 0; i < count; ++i) {
    if (i + 1 == fields.Count()) ctx.Last = true;
    const std::string name(fields.NameAt(i));
    if (name.starts_with(kRecordPrefix)) {
      if (RunNumberedRecord(ctx, steps, name)) return;
    } else if (Contains(name, "TAB列") || Contains(name, "CSV列")) {
      RunRows(ctx, steps, name, std::string(fields.ValueAt(i)));
    }
  }
}

}  // namespace

void InputPhase(CGIContext& ctx, const ScriptSteps& steps) {
  RunStartScript(ctx, steps);
  if (!steps.load(ctx, "入力一件分のSQL文等")) return;
  ctx.Loop = false;
  ctx.First = true;
  ctx.Last = false;
  ctx.CNT = 0;
  ScanFields(ctx);
  RunRecords(ctx, steps);
  if (!ctx.Loop) steps.run(ctx, "", true, true);
}

}  // namespace tavimo
