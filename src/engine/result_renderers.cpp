#include "engine/result_renderers.h"

#include <cstdio>
#include <string_view>

#include "platform/text.h"

namespace tavimo {
namespace {

using Rows = std::vector<std::vector<std::string>>;

void AppendEscaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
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
      case '/':
        out.append(i > 0 && text[i - 1] == '<' ? "\\/" : "/");
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
          out.append(code);
        } else {
          out.push_back(c);
        }
    }
  }
}

void AppendString(std::string& out, std::string_view text) {
  out.push_back('"');
  AppendEscaped(out, text);
  out.push_back('"');
}

bool IsBlankName(std::string_view name) { return Trim(name).empty(); }

std::string_view Comma(size_t index, size_t count) { return index + 1 < count ? "," : ""; }

// For each name that is not blank: item(name, n) for the n-th such name
// (counting from 0), then the comma of the name's position.
template <typename Item>
void AppendItems(std::string& out, const std::vector<std::string>& names, Item item) {
  size_t n = 0;
  for (size_t j = 0; j < names.size(); ++j) {
    if (IsBlankName(names[j])) continue;
    item(names[j], n++);
    out.append(Comma(j, names.size()));
  }
}

std::string_view ValueAt(const std::vector<std::string>& row, size_t n) {
  return n < row.size() ? std::string_view(row[n]) : std::string_view();
}

}  // namespace

std::string DBtoHTML(const std::vector<std::string>& NameList, const Rows& DataList) {
  if (NameList.empty() || DataList.empty()) return {};
  std::string out = "[";
  AppendItems(out, NameList, [&](std::string_view name, size_t) { AppendString(out, name); });
  out.append("],");
  for (size_t i = 0; i < DataList.size(); ++i) {
    const std::vector<std::string>& row = DataList[i];
    if (row.empty()) continue;
    out.push_back('[');
    AppendItems(out, NameList,
                [&](std::string_view, size_t n) { AppendString(out, ValueAt(row, n)); });
    out.push_back(']');
    out.append(Comma(i, DataList.size()));
  }
  return out;
}

std::string DBtoJSON(const std::vector<std::string>& NameList, const Rows& DataList) {
  if (NameList.empty() || DataList.empty()) return {};
  std::string out;
  for (size_t i = 0; i < DataList.size(); ++i) {
    const std::vector<std::string>& row = DataList[i];
    if (row.empty()) continue;
    out.push_back('{');
    AppendItems(out, NameList, [&](std::string_view name, size_t n) {
      AppendString(out, name);
      out.push_back(':');
      AppendString(out, ValueAt(row, n));
    });
    out.push_back('}');
    out.append(Comma(i, DataList.size()));
  }
  return out;
}

}  // namespace tavimo
