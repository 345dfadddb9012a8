/*
 * Escapes control bytes and backslashes one byte at a time. NeedsEscape picks the bytes, and
 * AppendEscape writes each one as a short escape or as "\x" with two hex digits.
 */
#include "platform/control_escape.h"

namespace tavimo {
namespace {

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7f || c == '\\'; }

void AppendEscape(std::string& out, unsigned char c) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      out += "\\x";
      // 0x1B gives "\x1B": the high nibble is 1 and the low nibble is B.
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0x0f];
  }
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (NeedsEscape(byte)) {
      AppendEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tavimo
