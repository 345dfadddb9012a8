#include "server/access/base64.h"

#include <nettle/base64.h>

#include <cstdint>

namespace tavimo {
namespace {

// The 6-bit value of an alphabet character, or -1.
int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string EncodeStringBase64(std::string_view bytes) {
  std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(text.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  return text;
}

std::string DecodeStringBase64(std::string_view text) {
  // The "=" that the reading appends matter only as the end of the data: a
  // text whose length is no multiple of 4 always gets one.
  bool ended_by_equals = text.size() % 4 != 0;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int pending = 0;  // alphabet characters gathered in `bits`, 0 to 3
  for (char c : text) {
    if (c == '=') {
      ended_by_equals = true;
      break;
    }
    int sextet = SextetOf(c);
    if (sextet < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(sextet);
    if (++pending == 4) {
      bytes.push_back(static_cast<char>(bits >> 16));
      bytes.push_back(static_cast<char>(bits >> 8));
      bytes.push_back(static_cast<char>(bits));
      bits = 0;
      pending = 0;
    }
  }
  if (!ended_by_equals || pending < 2) return bytes;
  bits <<= 6 * (4 - pending);
  bytes.push_back(static_cast<char>(bits >> 16));
  if (pending == 3) bytes.push_back(static_cast<char>(bits >> 8));
  return bytes;
}

}  // namespace tavimo
