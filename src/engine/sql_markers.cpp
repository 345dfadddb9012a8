#include "engine/sql_markers.h"

#include <vector>

#include "engine/date_markers.h"
#include "engine/inset_phrase.h"
#include "engine/marker_scan.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "server/access/password_cipher.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

constexpr std::string_view kDefinitionEditor = "SQL・HTML作成";
constexpr std::string_view kMultiSelect = "複数選択";
constexpr std::string_view kEncipher = "暗号化";
constexpr std::string_view kFieldOpen = "「";
constexpr std::string_view kFieldClose = "」";
constexpr std::string_view kColumnOpen = "「列:";
constexpr std::string_view kMemoryOpen = "『";
constexpr std::string_view kMemoryClose = "』";
constexpr std::string_view kPrevField = "前:";
constexpr std::string_view kPrevColumn = "前列:";

struct BracketPair {
  std::string_view marker;
  std::string_view substitute;
};
constexpr BracketPair kBrackets[] = {{"「", "〔"}, {"」", "〕"}, {"『", "｛"}, {"』", "｝"}};

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string Joined(std::string_view a, std::string_view b) {
  std::string out(a);
  out.append(b);
  return out;
}

std::string DoubleQuotes(std::string_view value) {
  return Contains(value, "'") ? ReplaceAll(value, "'", "''") : std::string(value);
}

bool IsDefinitionEditor(const CGIContext& ctx) {
  return ctx.ARequest.ContentFields.Value("SQL") == kDefinitionEditor;
}

std::string Neutralise(std::string_view value) {
  std::string out(value);
  for (const BracketPair& pair : kBrackets) out = ReplaceAll(out, pair.marker, pair.substitute);
  return out;
}

// A substitute and its bracket are of the same length, so the marks of the
// line stay where they are.
void RestoreBrackets(std::string& line) {
  for (const BracketPair& pair : kBrackets) {
    if (Contains(line, pair.substitute)) line = ReplaceAll(line, pair.substitute, pair.marker);
  }
}

void NeutraliseFormValues(NameValueList& form) {
  for (size_t i = 0; i < form.Count(); ++i) {
    if (!form.ValueAt(i).empty()) form.SetValueAt(i, Neutralise(form.ValueAt(i)));
  }
}

// Only the fields present now are visited; a base field appended here is not.
void MergeMultiSelect(NameValueList& form) {
  const size_t count = form.Count();
  for (size_t i = 0; i < count; ++i) {
    if (!Contains(form.NameAt(i), kMultiSelect)) continue;
    std::string base = ReplaceFirst(form.NameAt(i), kMultiSelect, "");
    std::string value(form.ValueAt(i));
    std::string current = form.Value(base);
    form.SetValue(base, current.empty() ? value : current + "," + value);
  }
}

void PrepareFormOnce(CGIContext& ctx) {
  if (!ctx.SQLexecFirst) return;
  ctx.SQLexecFirst = false;
  NameValueList& form = ctx.ARequest.ContentFields;
  if (IsDefinitionEditor(ctx)) NeutraliseFormValues(form);
  MergeMultiSelect(form);
}

// The entries "前:" and "前列:" hold request values; the others (first rows,
// dates) are stored values, which may still form markers of later steps.
MarkedText ExpandMemory(const MarkedText& line) {
  return ExpandMarkers(
      line, kMemoryOpen, kMemoryClose,
      [](std::string_view name) {
        std::string value = Memory.Value(name);
        bool request_value = name.starts_with(kPrevField) || name.starts_with(kPrevColumn);
        return InsertedValue{request_value ? DoubleQuotes(value) : value, request_value};
      },
      RequestTextInName::kExpands);
}

// The pieces of the row that end with a TAB; text after the last TAB is not
// a column.
std::vector<std::string_view> RowColumns(std::string_view LPNo) {
  std::vector<std::string_view> columns;
  for (size_t tab; (tab = LPNo.find('\t')) != std::string_view::npos; LPNo.remove_prefix(tab + 1)) {
    columns.push_back(LPNo.substr(0, tab));
  }
  return columns;
}

MarkedText ExpandColumns(const MarkedText& line, std::string_view LPNo) {
  const std::vector<std::string_view> columns = RowColumns(LPNo);
  return ExpandMarkers(
      line, kColumnOpen, kFieldClose,
      [&](std::string_view name) {
        std::optional<int32_t> n = ReadWholeNumber(name);
        if (!n || *n < 1 || static_cast<size_t>(*n) > columns.size()) {
          return InsertedValue{std::string(), true};
        }
        std::string_view column = columns[*n - 1];
        Memory.SetValue(Joined(kPrevColumn, name), column);
        return InsertedValue{DoubleQuotes(column), true};
      },
      RequestTextInName::kExpands);
}

// Stores the enciphered value of the base field (the name without its first
// "暗号化", of this record) as the field name + LPNo.
void EncipherField(NameValueList& form, std::string_view name, std::string_view LPNo) {
  std::string base = ReplaceFirst(name, kEncipher, "") + std::string(LPNo);
  std::string value = form.Value(base);
  if (value.empty()) return;
  std::string cipher = EncryptString(value, InsetPhrase());
  if (cipher == kCipherError) {
    throw Failure("Unable to encipher the field \"" + std::string(name) + "\"");
  }
  form.SetValue(Joined(name, LPNo), EncodeStringBase64(cipher));
}

std::string FieldValue(CGIContext& ctx, std::string_view name, std::string_view LPNo) {
  NameValueList& form = ctx.ARequest.ContentFields;
  if (Contains(name, kEncipher)) EncipherField(form, name, LPNo);
  std::string record_value = form.Value(Joined(name, LPNo));
  std::string value = !record_value.empty() ? record_value : form.Value(name);
  if (value.empty()) value = ctx.ARequest.QueryFields.Value(name);
  if (!LPNo.empty()) Memory.SetValue(Joined(kPrevField, name), record_value);
  return DoubleQuotes(value);
}

MarkedText ExpandFields(CGIContext& ctx, const MarkedText& line, std::string_view LPNo) {
  return ExpandMarkers(
      line, kFieldOpen, kFieldClose,
      [&](std::string_view name) {
        return InsertedValue{FieldValue(ctx, name, LPNo), true};
      },
      RequestTextInName::kExpands);
}

// "\;" of a definition arrives as "￥；", which a value cannot write; line
// breaks of inserted values continue the SQL literal they stand in, and
// what stands for them stays part of the value.
void FinishForSQL(MarkedText& line) {
  ReplaceOutsideRequestText(line, "￥；", ";");
  ReplaceKeepingMarks(line, "\r", "");
  ReplaceKeepingMarks(line, "\n", "' || char(10) || '");
}

}  // namespace

MarkedText InsetMarked(CGIContext& ctx, std::string_view SQLIn, std::string_view LPNo) {
  PrepareFormOnce(ctx);
  // A pass over a line without its opening text would give the line back
  // unchanged, so it is taken only where that text occurs.
  MarkedText line{std::string(SQLIn), {}};
  if (Contains(line.text, kMemoryOpen)) line = ExpandMemory(line);
  if (Contains(LPNo, "\t") && Contains(line.text, kColumnOpen)) line = ExpandColumns(line, LPNo);
  if (Contains(line.text, kFieldOpen)) line = ExpandFields(ctx, line, LPNo);
  if (IsDefinitionEditor(ctx)) RestoreBrackets(line.text);
  DateFormatConvert(line);
  FinishForSQL(line);
  return line;
}

std::string Inset(CGIContext& ctx, std::string_view SQLIn, std::string_view LPNo) {
  return InsetMarked(ctx, SQLIn, LPNo).text;
}

}  // namespace tavimo
