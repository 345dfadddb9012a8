#include "server/http/form_decoding.h"

namespace tavimo {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the escape at the start of `rest` (which begins with "%") into
// `out` and answers how many characters it took.
size_t DecodeEscape(std::string_view rest, char& out) {
  if (rest.size() >= 2 && rest[1] == '%') {
    out = '%';
    return 2;
  }
  if (rest.size() >= 3 && HexValue(rest[1]) >= 0 && HexValue(rest[2]) >= 0) {
    out = static_cast<char>(HexValue(rest[1]) * 16 + HexValue(rest[2]));
    return 3;
  }
  out = ' ';
  return std::min<size_t>(rest.size(), 3);
}

}  // namespace

// Every character of `piece` gives at most one of the result, which is
// therefore written into room of the piece's size.
std::string FormDecode(std::string_view piece) {
  std::string out(piece.size(), '\0');
  size_t written = 0;
  for (size_t i = 0; i < piece.size();) {
    char c = piece[i];
    if (c == '%') {
      i += DecodeEscape(piece.substr(i), out[written++]);
      continue;
    }
    out[written++] = c == '+' ? ' ' : c;
    ++i;
  }
  out.resize(written);
  return out;
}

void DecodeFormFields(std::string_view text, NameValueList& fields) {
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    if (!piece.empty()) fields.Add(FormDecode(piece));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
}

}  // namespace tavimo
