/*
 * Decodes form-encoded text into lines of a NameValueList. The text is split on "&", empty pieces
 * are dropped, and each piece is decoded whole as a line; "=" is not split here. In decoding, "+"
 * becomes a space, "%XX" becomes that byte, "%%" becomes "%", and a malformed escape becomes a
 * space.
 */
#include "server/form_decoding.h"

namespace tavimo {
namespace {

// Answers -1 for a non-hex character, which DecodeEscape treats as malformed.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the escape at the start of `rest` (which begins with "%") and
// answers how many characters it took.
size_t DecodeEscape(std::string_view rest, std::string& out) {
  // "%%" gives a single "%" and consumes two characters.
  if (rest.size() >= 2 && rest[1] == '%') {
    out.push_back('%');
    return 2;
  }
  if (rest.size() >= 3 && HexValue(rest[1]) >= 0 && HexValue(rest[2]) >= 0) {
    out.push_back(static_cast<char>(HexValue(rest[1]) * 16 + HexValue(rest[2])));
    return 3;
  }
  // A malformed escape such as "%zz" gives a space and consumes three characters; a short "%4" at
  // the end consumes two.
  out.push_back(' ');
  return std::min<size_t>(rest.size(), 3);
}

}  // namespace

std::string FormDecode(std::string_view piece) {
  std::string out;
  // The result is never longer than the input, because every escape shrinks.
  out.reserve(piece.size());
  for (size_t i = 0; i < piece.size();) {
    if (piece[i] == '%') {
      i += DecodeEscape(piece.substr(i), out);
      continue;
    }
    out.push_back(piece[i] == '+' ? ' ' : piece[i]);
    ++i;
  }
  return out;
}

void DecodeFormFields(std::string_view text, NameValueList& fields) {
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    // Empty pieces, as in "a=1&&b=2" or a trailing "&", add no line.
    if (!piece.empty()) fields.Add(FormDecode(piece));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
}

}  // namespace tavimo
