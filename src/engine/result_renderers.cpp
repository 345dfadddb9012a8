#include "engine/result_renderers.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/text.h"

namespace tavimo {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Bytes written otherwise than as they are: '"', '\\', the control
// characters, and '/' (escaped only after '<').
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (int c = 0; c < 0x20; ++c) special[c] = true;
  special['"'] = special['\\'] = special['/'] = true;
  return special;
}();

void AppendEscape(std::string& out, char c) {
  switch (c) {
    case '"':
      out.append("\\\"");
      break;
    case '\\':
      out.append("\\\\");
      break;
    case '/':
      out.append("\\/");
      break;
    case '\n':
      out.append("\\n");
      break;
    case '\r':
      out.append("\\r");
      break;
    case '\t':
      out.append("\\t");
      break;
    default: {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
      out.append(code);
    }
  }
}

// Runs of bytes that need no escape go out in one piece.
void AppendEscaped(std::string& out, std::string_view text) {
  size_t written = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!kSpecial[static_cast<unsigned char>(c)]) continue;
    if (c == '/' && (i == 0 || text[i - 1] != '<')) continue;
    out.append(text.substr(written, i - written));
    AppendEscape(out, c);
    written = i + 1;
  }
  out.append(text.substr(written));
}

void AppendString(std::string& out, std::string_view text) {
  out.push_back('"');
  AppendEscaped(out, text);
  out.push_back('"');
}

// The name positions that take part: the names that are not blank.
std::vector<size_t> ShownNames(const std::vector<std::string>& names) {
  std::vector<size_t> shown;
  for (size_t j = 0; j < names.size(); ++j) {
    if (!Trim(names[j]).empty()) shown.push_back(j);
  }
  return shown;
}

std::string_view Comma(size_t index, size_t count) { return index + 1 < count ? "," : ""; }

// For the n-th name that takes part: item(name, n), then the comma of the
// name's position.
template <typename Item>
void AppendItems(std::string& out, const std::vector<std::string>& names,
                 const std::vector<size_t>& shown, Item item) {
  for (size_t n = 0; n < shown.size(); ++n) {
    item(names[shown[n]], n);
    out.append(Comma(shown[n], names.size()));
  }
}

std::string_view ValueAt(const std::vector<std::string>& row, size_t n) {
  return n < row.size() ? std::string_view(row[n]) : std::string_view();
}

// Room for the text without escapes: each row's values with `per_item`
// bytes around each, and the names `name_copies` times.
size_t ExpectedSize(const std::vector<std::string>& names, const Rows& rows, size_t per_item,
                    size_t name_copies) {
  size_t size = 0;
  for (const std::string& name : names) size += name.size() * name_copies;
  for (const std::vector<std::string>& row : rows) {
    size += 3 + per_item * names.size();
    for (size_t n = 0; n < row.size() && n < names.size(); ++n) size += row[n].size();
  }
  return size;
}

}  // namespace

std::string DBtoHTML(const std::vector<std::string>& NameList, const Rows& DataList) {
  if (NameList.empty() || DataList.empty()) return {};
  const std::vector<size_t> shown = ShownNames(NameList);
  std::string out;
  out.reserve(ExpectedSize(NameList, DataList, 3, 1));
  out.push_back('[');
  AppendItems(out, NameList, shown,
              [&](std::string_view name, size_t) { AppendString(out, name); });
  out.append("],");
  for (size_t i = 0; i < DataList.size(); ++i) {
    const std::vector<std::string>& row = DataList[i];
    if (row.empty()) continue;
    out.push_back('[');
    AppendItems(out, NameList, shown,
                [&](std::string_view, size_t n) { AppendString(out, ValueAt(row, n)); });
    out.push_back(']');
    out.append(Comma(i, DataList.size()));
  }
  return out;
}

std::string DBtoJSON(const std::vector<std::string>& NameList, const Rows& DataList) {
  if (NameList.empty() || DataList.empty()) return {};
  const std::vector<size_t> shown = ShownNames(NameList);
  // Every row repeats the names: each is escaped once.
  std::vector<std::string> keys(NameList.size());
  for (size_t j : shown) {
    AppendString(keys[j], NameList[j]);
    keys[j].push_back(':');
  }
  std::string out;
  out.reserve(ExpectedSize(NameList, DataList, 6, DataList.size()));
  for (size_t i = 0; i < DataList.size(); ++i) {
    const std::vector<std::string>& row = DataList[i];
    if (row.empty()) continue;
    out.push_back('{');
    AppendItems(out, keys, shown, [&](std::string_view key, size_t n) {
      out.append(key);
      AppendString(out, ValueAt(row, n));
    });
    out.push_back('}');
    out.append(Comma(i, DataList.size()));
  }
  return out;
}

}  // namespace tavimo
