/*
 * Cuts UTF-8 text by characters and turns file bytes into UTF-8. TextFromFileBytes reads the
 * leading byte-order mark and either strips it, passes the rest to Utf16ToUtf8, or keeps the bytes
 * as they are. Utf16ToUtf8 pairs surrogates and writes each code point through AppendUtf8.
 */
#include "engine/utf8_scan.h"

#include <cstdint>

namespace tavimo {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of character `index`, or text.size() when it lies beyond.
size_t CharOffset(std::string_view text, size_t index) {
  // Each step takes one byte, then every continuation byte after it; for "aé" (61 C3 A9), index 1
  // gives 1 and index 2 gives 3.
  size_t pos = 0;
  for (size_t n = 0; n < index && pos < text.size(); ++n) {
    ++pos;
    while (pos < text.size() && IsContinuation(text[pos])) ++pos;
  }
  return pos;
}

// Picks one to four bytes by the range of cp; U+00E9 is below 0x800, so it becomes 0xC0|3 = C3 and
// 0x80|0x29 = A9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

std::string_view Utf8Substr(std::string_view text, size_t first, size_t count) {
  // The count is measured from `begin`, so its offset is taken within `rest` rather than the whole
  // text.
  size_t begin = CharOffset(text, first);
  std::string_view rest = text.substr(begin);
  return rest.substr(0, CharOffset(rest, count));
}

std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  auto unit = [&](size_t i) -> uint32_t {
    auto hi = static_cast<unsigned char>(bytes[big_endian ? i : i + 1]);
    auto lo = static_cast<unsigned char>(bytes[big_endian ? i + 1 : i]);
    return (uint32_t{hi} << 8) | lo;
  };
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    uint32_t cp = unit(i);
    // A high surrogate needs both bytes of a following unit. D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A high surrogate with no low one after it, or a low one on its own, becomes U+FFFD.
    AppendUtf8(out, (cp >= 0xD800 && cp < 0xE000) ? kReplacement : cp);
  }
  // With an odd byte count the loop stops one byte short, and that byte becomes U+FFFD.
  if (i < bytes.size()) AppendUtf8(out, kReplacement);
  return out;
}

std::string TextFromFileBytes(std::string_view bytes) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
  constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
  if (bytes.starts_with(kUtf8Mark)) return std::string(bytes.substr(kUtf8Mark.size()));
  if (bytes.starts_with(kUtf16LeMark)) return Utf16ToUtf8(bytes.substr(2), false);
  if (bytes.starts_with(kUtf16BeMark)) return Utf16ToUtf8(bytes.substr(2), true);
  return std::string(bytes);
}

}  // namespace tavimo
