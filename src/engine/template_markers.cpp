#include "engine/template_markers.h"

#include <utility>
#include <vector>

#include "engine/file_store.h"
#include "engine/marker_scan.h"
#include "engine/request_modes.h"
#include "engine/utf8_scan.h"
#include "platform/files.h"
#include "platform/text.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

constexpr std::string_view kIncludeOpen = "【";
constexpr std::string_view kIncludeClose = "】";
constexpr std::string_view kFieldOpen = "「";
constexpr std::string_view kFieldClose = "」";
constexpr std::string_view kMemoryOpen = "『";
constexpr std::string_view kMemoryClose = "』";
constexpr std::string_view kEditorOpen = "｛";
constexpr std::string_view kEditorClose = "｝";
constexpr std::string_view kIncludeFolder = "include/";

using IncludeChain = std::vector<std::string>;

bool IsEditorScreen(const CGIContext& ctx) {
  std::string mode = ctx.ARequest.QueryFields.Value("SQL");
  return mode == "SQL編集" || mode == "HTML編集";
}

bool InChain(const IncludeChain& chain, std::string_view name) {
  for (const std::string& outer : chain) {
    if (outer == name) return true;
  }
  return false;
}

std::string ExpandIncludes(std::string_view text, IncludeChain& chain);

std::string IncludeFile(std::string_view name, IncludeChain& chain) {
  if (InChain(chain, name) || !IncludeNameAllowed(name)) return {};
  std::string path = Folder + std::string(kIncludeFolder) + std::string(name);
  if (!FileExists(path)) return {};
  std::string text = DecodeIncludeText(ReadFile(path));
  chain.emplace_back(name);
  std::string expanded = ExpandIncludes(text, chain);
  chain.pop_back();
  return expanded;
}

std::string ExpandIncludes(std::string_view text, IncludeChain& chain) {
  return ExpandMarkers(text, kIncludeOpen, kIncludeClose,
                       [&](std::string_view name) { return IncludeFile(name, chain); });
}

// How a request value goes into the page: as text of an HTML page, or as it
// stands in a CSV download, which no browser renders as a page.
using ValueText = std::string (*)(std::string_view value);

std::string AsItStands(std::string_view value) { return std::string(value); }

ValueText ValueTextOf(const CGIContext& ctx) {
  return ChooseOutputMode(ctx.ARequest) == OutputMode::kCSV ? AsItStands : EscapeHtmlValue;
}

std::string FieldValue(const CGIContext& ctx, std::string_view name) {
  std::string value = ctx.ARequest.ContentFields.Value(name);
  return value.empty() ? ctx.ARequest.QueryFields.Value(name) : value;
}

MarkedText ExpandFields(const CGIContext& ctx, const MarkedText& text, ValueText as_text) {
  return ExpandMarkers(
      text, kFieldOpen, kFieldClose,
      [&](std::string_view name) {
        return InsertedValue{as_text(FieldValue(ctx, name)), true};
      },
      RequestTextInName::kExpands);
}

// The Memory entries that hold request values: a record's fields and a TAB
// or CSV row's columns.
bool HoldsRequestValue(std::string_view name) {
  return name.starts_with("前:") || name.starts_with("前列:");
}

// On the editor screens a value is shown, never expanded, inside a textarea
// that no closing tag in it can end, whatever follows "</textarea".
std::string ShownInEditor(std::string_view value) {
  std::string out = ReplaceAll(value, kMemoryOpen, kEditorOpen);
  out = ReplaceAll(out, kMemoryClose, kEditorClose);
  return ReplaceAllIgnoreCase(out, "</textarea", "&lt;/textarea");
}

// Only markers of the template's own text count: a request could otherwise
// name any Memory entry, and show a value stored by another user.
MarkedText ExpandMemory(const MarkedText& text, bool editor, ValueText as_text) {
  return ExpandMarkers(
      text, kMemoryOpen, kMemoryClose,
      [&](std::string_view name) {
        const bool request_value = HoldsRequestValue(name);
        std::string value = Memory.Value(name);
        if (request_value) value = as_text(value);
        return InsertedValue{editor ? ShownInEditor(value) : value, request_value};
      },
      RequestTextInName::kKeepsMarker);
}

}  // namespace

bool IncludeNameAllowed(std::string_view name) { return !LeavesFolder(name); }

std::string DecodeIncludeText(std::string_view bytes) {
  return JoinLines(SplitLines(TextFromFileBytes(bytes)));
}

MarkedText InsetHTML(const CGIContext& ctx, const std::string& HTMLIn) {
  IncludeChain chain;
  MarkedText page{ExpandIncludes(HTMLIn, chain), {}};
  const ValueText as_text = ValueTextOf(ctx);
  page = ExpandFields(ctx, page, as_text);
  const bool editor = IsEditorScreen(ctx);
  page = ExpandMemory(page, editor, as_text);
  if (!editor) return page;
  // One character for another of the same length: the marks stay where they are.
  page.text = ReplaceAll(page.text, kEditorOpen, kMemoryOpen);
  page.text = ReplaceAll(page.text, kEditorClose, kMemoryClose);
  return page;
}

}  // namespace tavimo
