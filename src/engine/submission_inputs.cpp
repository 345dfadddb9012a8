#include "engine/submission_inputs.h"

#include <algorithm>
#include <optional>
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
// into "CSV列", over the fields that were there before it started; returns
// the index of the field the CSV file went to, if any.
std::optional<size_t> ScanFields(CGIContext& ctx) {
  NameValueList& fields = ctx.ARequest.ContentFields;
  const std::vector<UploadedFile>& files = ctx.ARequest.Files;
  const size_t count = fields.Count();
  std::optional<size_t> csv_file_field;
  for (size_t i = 0; i < count; ++i) {
    const std::string name(fields.NameAt(i));
    if (name.starts_with(kRecordPrefix)) ++ctx.CNT;
    if (name == "ファイル" && !files.empty()) StoreUpload(Folder, fields, files.front());
    if (EqualsIgnoreCase(name, "CSVファイル")) {
      ctx.Loop = true;
      if (!files.empty()) csv_file_field = ReadCsvFile(fields, files.front());
    }
  }
  return csv_file_field;
}

// One run; the run after a run flagged Last opens a new sequence.
void RunRecord(CGIContext& ctx, const ScriptSteps& steps, const std::string& LPNo) {
  steps.run(ctx, LPNo, ctx.First, ctx.Last);
  ctx.First = ctx.Last;
}

// The rows of a field's value: without CR, cut at LF, empty rows left out.
// Holds its own copy of the value, which the runs may change.
class ValueRows {
 public:
  explicit ValueRows(std::string_view value) : text_(value) {}

  bool Next(std::string& row) {
    while (pos_ < text_.size()) {
      size_t end = std::min(text_.find('\n', pos_), text_.size());
      row.clear();
      for (size_t i = pos_; i < end; ++i) {
        if (text_[i] != '\r') row.push_back(text_[i]);
      }
      pos_ = end + 1;
      if (!row.empty()) return true;
    }
    return false;
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

// Runs the rows one by one, each with its record key; the
// row after is read first, so that the last row is known when it runs.
template <typename Rows>
void RunEachRow(CGIContext& ctx, const ScriptSteps& steps, Rows& rows, bool csv) {
  std::string row;
  std::string next;
  bool more = rows.Next(row);
  for (size_t j = 1; more; ++j) {
    more = rows.Next(next);
    if (!more) ctx.Last = true;
    ctx.ARequest.ContentFields.SetValue("行番号", std::to_string(j));
    RunRecord(ctx, steps, csv ? CsvRowKey(row) : row + "\t");
    row.swap(next);
  }
}

// A field that still holds what the uploaded CSV file gave takes its rows
// from the file again instead of from a copy of the field.
void RunRows(CGIContext& ctx, const ScriptSteps& steps, size_t i,
             std::optional<size_t> csv_file_field) {
  ctx.Loop = true;
  const NameValueList& fields = ctx.ARequest.ContentFields;
  const bool csv = Contains(fields.NameAt(i), kCsvField);
  if (csv_file_field == i) {
    const UploadedFile& file = ctx.ARequest.Files.front();
    if (HoldsLines(fields.ValueAt(i), CsvUploadLines(file))) {
      CsvFileLineReader rows = CsvUploadLines(file);
      RunEachRow(ctx, steps, rows, csv);
      return;
    }
  }
  ValueRows rows(fields.ValueAt(i));
  RunEachRow(ctx, steps, rows, csv);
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
void RunRecords(CGIContext& ctx, const ScriptSteps& steps, std::optional<size_t> csv_file_field) {
  NameValueList& fields = ctx.ARequest.ContentFields;
  const size_t count = fields.Count();
  for (size_t i = 0; i < count; ++i) {
    if (i + 1 == fields.Count()) ctx.Last = true;
    const std::string name(fields.NameAt(i));
    if (name.starts_with(kRecordPrefix)) {
      if (RunNumberedRecord(ctx, steps, name)) return;
    } else if (Contains(name, "TAB列") || Contains(name, "CSV列")) {
      RunRows(ctx, steps, i, csv_file_field);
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
  RunRecords(ctx, steps, ScanFields(ctx));
  if (!ctx.Loop) steps.run(ctx, "", true, true);
}

}  // namespace tavimo
