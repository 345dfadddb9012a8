// An ordered list of text lines "name=value", the system's list type for
// query fields, form fields and the variable store `Memory`.
// A line's name is the text before its first "="; a line without "=" has no
// name and is never found by name. Names compare with ASCII letter case
// ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

class NameValueList {
 public:
  size_t Count() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }
  const std::string& Line(size_t i) const { return lines_[i]; }
  const std::vector<std::string>& Lines() const { return lines_; }

  // Name and value of line i; a line without "=" has an empty name and an
  // empty value.
  std::string_view NameAt(size_t i) const;
  std::string_view ValueAt(size_t i) const;

  // Index of the first line with that name, or -1.
  int IndexOfName(std::string_view name) const;
  bool Has(std::string_view name) const { return IndexOfName(name) >= 0; }
  // Value of the first line with that name; empty when there is none.
  std::string Value(std::string_view name) const;

  // Replaces the value of the first line with that name, or appends
  // "name=value". An empty value keeps the line ("name=").
  void SetValue(std::string_view name, std::string_view value);
  void SetValueAt(size_t i, std::string_view value);

  void Add(std::string line) { lines_.push_back(std::move(line)); }
  // Replaces line i whole, taking the text without a copy.
  void SetLine(size_t i, std::string line) { lines_[i] = std::move(line); }
  void Clear() { lines_.clear(); }

  // Every line followed by LF, the last one included.
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace tavimo
