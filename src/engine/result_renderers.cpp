#include "engine/result_renderers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/heap.h"
#include "platform/text.h"

namespace tavimo {
namespace {

using Rows = RowList;

// Bytes written otherwise than as they are: '"', '\\', the control
// characters, '<', '>' and '&' (so no value can open or close markup around
// the slot), and 0xE2, the lead byte of U+2028 and U+2029 (escaped only as
// part of those two characters, which end a line in script text).
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (int c = 0; c < 0x20; ++c) special[c] = true;
  special['"'] = special['\\'] = special['<'] = special['>'] = special['&'] = true;
  special[0xE2] = true;
  return special;
}();

// The escape of `c` written at `out`; returns the end of what it wrote.
char* WriteEscape(char* out, char c) {
  *out++ = '\\';
  switch (c) {
    case '"':
    case '\\':
      *out++ = c;
      return out;
    case '\n':
      *out++ = 'n';
      return out;
    case '\r':
      *out++ = 'r';
      return out;
    case '\t':
      *out++ = 't';
      return out;
    default: {
      constexpr char kHex[] = "0123456789abcdef";
      unsigned char code = static_cast<unsigned char>(c);
      for (char digit : {'u', '0', '0', kHex[code >> 4], kHex[code & 0xf]}) *out++ = digit;
      return out;
    }
  }
}

// "\u2028" or "\u2029" when text[i] starts U+2028 or U+2029, else empty.
std::string_view LineSeparatorEscape(std::string_view text, size_t i) {
  if (text.size() - i < 3 || text[i + 1] != '\x80') return {};
  if (text[i + 2] == '\xA8') return "\\u2028";
  if (text[i + 2] == '\xA9') return "\\u2029";
  return {};
}

// Writes text from `at` on at `out`, each byte that needs it as its escape,
// until `at` reaches `end`; a U+2028 or U+2029 starting before `end` is
// written whole, so `at` may stop up to two bytes after it. Returns the end
// of what it wrote; each byte written from takes at most six bytes of room.
char* WriteEscaped(char* out, std::string_view text, size_t& at, size_t end) {
  for (; at < end; ++at) {
    char c = text[at];
    if (!kSpecial[static_cast<unsigned char>(c)]) {
      *out++ = c;
    } else if (c != '\xE2') {
      out = WriteEscape(out, c);
    } else if (std::string_view escape = LineSeparatorEscape(text, at); !escape.empty()) {
      out = std::copy(escape.begin(), escape.end(), out);
      at += 2;
    } else {
      *out++ = c;
    }
  }
  return out;
}

// The rendered text. Pieces are written through a cursor into room made
// ahead, so the many small pieces of a large set need no bookkeeping each.
class TextWriter {
 public:
  // `spare`: room reserved past the expected size and left untouched.
  explicit TextWriter(size_t expected, size_t spare = 0) { MakeRoom(expected + spare, expected); }

  void Put(std::string_view piece) {
    char* at = Room(piece.size());
    std::memcpy(at, piece.data(), piece.size());
    used_ += piece.size();
  }
  void Put(char c) {
    *Room(1) = c;
    ++used_;
  }
  // `text` as the contents of a JSON string, between double quotes. Room is
  // made for a slice at a time, each byte of which may become an escape.
  void PutString(std::string_view text) {
    constexpr size_t kSlice = 1024;
    constexpr size_t kLongestEscape = 6;  // \u00XX
    if (text.size() <= kSlice) {
      char* start = Room(kLongestEscape * text.size() + 2);
      char* out = start;
      *out++ = '"';
      size_t at = 0;
      out = WriteEscaped(out, text, at, text.size());
      *out++ = '"';
      used_ += static_cast<size_t>(out - start);
      return;
    }
    Put('"');
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.size(), at + kSlice);
      char* start = Room(kLongestEscape * (end - at));
      used_ += static_cast<size_t>(WriteEscaped(start, text, at, end) - start);
    }
    Put('"');
  }

  std::string Take() && {
    text_.resize(used_);
    return std::move(text_);
  }

 private:
  // At least `n` bytes of room at the cursor.
  char* Room(size_t n) {
    if (text_.size() - used_ < n) Grow(n);
    return text_.data() + used_;
  }
  void Grow(size_t n) {
    const size_t size = std::max(2 * text_.size(), used_ + n);
    MakeRoom(size, size);
  }
  // Room for `capacity` bytes, `size` of them open to the cursor.
  void MakeRoom(size_t capacity, size_t size) {
    text_.reserve(capacity);
    PreferLargePages(text_.data(), text_.capacity());
    text_.resize(size);
  }

  std::string text_;  // written up to used_, room after it
  size_t used_ = 0;
};

// A rendered set is most often put into a page: room for the page around
// it, so that the page can be made in the set's own memory. Memory reserved
// and never written costs nothing.
constexpr size_t kRoomForPage = 64 * 1024;

// The name positions that take part: the names that are not blank.
std::vector<size_t> ShownNames(const std::vector<std::string>& names) {
  std::vector<size_t> shown;
  for (size_t j = 0; j < names.size(); ++j) {
    if (!Trim(names[j]).empty()) shown.push_back(j);
  }
  return shown;
}

// The "," after every position but the last.
void PutComma(TextWriter& out, size_t index, size_t count) {
  if (index + 1 < count) out.Put(',');
}

// For the n-th name that takes part: item(name, n), then the comma of the
// name's position.
template <typename Item>
void PutItems(TextWriter& out, const std::vector<std::string>& names,
              const std::vector<size_t>& shown, Item item) {
  for (size_t n = 0; n < shown.size(); ++n) {
    item(names[shown[n]], n);
    PutComma(out, shown[n], names.size());
  }
}

// The values of a row in order, then the empty text once they run out.
class RowValues {
 public:
  explicit RowValues(RowList::Row row) : at_(row.begin()) {}
  std::string_view Next() {
    return at_ == RowList::Row::const_iterator() ? std::string_view() : *at_++;
  }

 private:
  RowList::Row::const_iterator at_;
};

// Room for the text without escapes: each row's values with `per_item`
// bytes around each, and the names `name_copies` times.
size_t ExpectedSize(const std::vector<std::string>& names, const Rows& rows, size_t per_item,
                    size_t name_copies) {
  size_t size = 0;
  for (const std::string& name : names) size += name.size() * name_copies;
  for (RowList::Row row : rows) {
    size += 3 + per_item * names.size();
    size_t n = 0;
    for (auto value = row.begin(); value != row.end() && n < names.size(); ++value, ++n) {
      size += (*value).size();
    }
  }
  return size;
}

}  // namespace

std::string DBtoHTML(const std::vector<std::string>& NameList, const Rows& DataList) {
  if (NameList.empty() || DataList.empty()) return {};
  const std::vector<size_t> shown = ShownNames(NameList);
  TextWriter out(ExpectedSize(NameList, DataList, 3, 1), kRoomForPage);
  out.Put('[');
  PutItems(out, NameList, shown, [&](std::string_view name, size_t) { out.PutString(name); });
  out.Put("],");
  for (size_t i = 0; i < DataList.size(); ++i) {
    const RowList::Row row = DataList[i];
    if (row.empty()) continue;
    out.Put('[');
    RowValues values(row);
    PutItems(out, NameList, shown, [&](std::string_view, size_t) { out.PutString(values.Next()); });
    out.Put(']');
    PutComma(out, i, DataList.size());
  }
  return std::move(out).Take();
}

std::string DBtoJSON(const std::vector<std::string>& NameList, const Rows& DataList) {
  if (NameList.empty() || DataList.empty()) return {};
  const std::vector<size_t> shown = ShownNames(NameList);
  // Every row repeats the names: each is escaped once.
  std::vector<std::string> keys(NameList.size());
  for (size_t j : shown) {
    TextWriter key(NameList[j].size() + 3);
    key.PutString(NameList[j]);
    key.Put(':');
    keys[j] = std::move(key).Take();
  }
  TextWriter out(ExpectedSize(NameList, DataList, 6, DataList.size()), kRoomForPage);
  for (size_t i = 0; i < DataList.size(); ++i) {
    const RowList::Row row = DataList[i];
    if (row.empty()) continue;
    out.Put('{');
    RowValues values(row);
    PutItems(out, keys, shown, [&](std::string_view key, size_t) {
      out.Put(key);
      out.PutString(values.Next());
    });
    out.Put('}');
    PutComma(out, i, DataList.size());
  }
  return std::move(out).Take();
}

}  // namespace tavimo
