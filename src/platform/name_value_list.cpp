/*
 * Implements NameValueList by finding each line's first "=" whenever a name or value is needed; no
 * index of names is kept, so every lookup scans the lines in order. SetValue reuses IndexOfName
 * and SetValueAt, so it changes only the first case-insensitive match.
 */
#include "platform/name_value_list.h"

#include "platform/text.h"

namespace tavimo {

std::string_view NameValueList::NameAt(size_t i) const {
  std::string_view line = lines_[i];
  size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

std::string_view NameValueList::ValueAt(size_t i) const {
  std::string_view line = lines_[i];
  size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

int NameValueList::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view line = lines_[i];
    // Checking for "=" right after the name's length rules out longer names: "a" matches "A=1" but
    // not "ab=1", nor a bare "a".
    if (line.size() > name.size() && line[name.size()] == '=' &&
        EqualsIgnoreCase(line.substr(0, name.size()), name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string NameValueList::Value(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : std::string(ValueAt(i));
}

void NameValueList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  if (i >= 0) {
    SetValueAt(i, value);
    return;
  }
  std::string line(name);
  line.push_back('=');
  line.append(value);
  lines_.push_back(std::move(line));
}

void NameValueList::SetValueAt(size_t i, std::string_view value) {
  std::string& line = lines_[i];
  size_t eq = line.find('=');
  // A line without "=" keeps its whole text as its name: "flag" with value "1" becomes "flag=1".
  if (eq == std::string::npos) {
    line.push_back('=');
    eq = line.size() - 1;
  }
  // Cuts the old value off, keeping the name and "=".
  line.resize(eq + 1);
  line.append(value);
}

std::string NameValueList::Text() const {
  // Counting first lets the output be allocated once.
  size_t size = 0;
  for (const std::string& line : lines_) size += line.size() + 1;
  std::string out;
  out.reserve(size);
  for (const std::string& line : lines_) {
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

}  // namespace tavimo
