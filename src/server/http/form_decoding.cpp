#include "server/http/form_decoding.h"

#include <algorithm>

#include "platform/failure.h"

namespace tavimo {
namespace {

// A text at least this long grows at once to what the limit allows.
constexpr size_t kGrowAtOnceBytes = 1 << 20;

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

std::string FormDecode(std::string_view piece) {
  std::string decoded(piece);
  FormDecodeInPlace(decoded);
  return decoded;
}

// Every character of the piece gives at most one of the result, so the
// result is written over the characters already read.
void FormDecodeInPlace(std::string& piece) {
  size_t written = 0;
  for (size_t i = 0; i < piece.size();) {
    char c = piece[i];
    if (c == '%') {
      char decoded;
      i += DecodeEscape(std::string_view(piece).substr(i), decoded);
      piece[written++] = decoded;
      continue;
    }
    piece[written++] = c == '+' ? ' ' : c;
    ++i;
  }
  piece.resize(written);
}

void DecodeFormFields(std::string_view text, NameValueList& fields) {
  FormReceiver receiver(UINT64_MAX);
  receiver.Append(text);
  receiver.Finish(fields);
}

void FormTextCount::Hold(uint64_t bytes) {
  held_ += std::min(bytes, UINT64_MAX - held_);
  if (held_ > limit_) {
    throw Failure(what_ + " larger than " + std::to_string(limit_) + " bytes", "HttpError");
  }
}

// With libstdc++ a string grows to twice its capacity and copies itself
// there, so near the limit it held the text nearly twice. Room reserved and
// not yet written costs address space only.
void FormTextCount::Append(std::string& text, std::string_view bytes) {
  Hold(bytes.size());
  const size_t needed = text.size() + bytes.size();
  const uint64_t room = limit_ - held_;
  if (needed > text.capacity() && text.size() >= kGrowAtOnceBytes &&
      room <= text.max_size() - needed) {
    text.reserve(needed + room);
  }
  text.append(bytes);
}

FormReceiver::FormReceiver(uint64_t text_limit) : count_(text_limit, "Form text") {}

void FormReceiver::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t amp = bytes.find('&');
    count_.Append(piece_, bytes.substr(0, amp));
    if (amp == std::string_view::npos) return;
    EndPiece();
    bytes.remove_prefix(amp + 1);
  }
}

// The piece's own string becomes its line, without a copy.
void FormReceiver::EndPiece() {
  if (piece_.empty()) return;
  count_.Hold(kHeldBytesPerLine);
  FormDecodeInPlace(piece_);
  lines_.push_back(std::move(piece_));
  piece_.clear();  // moved from: it holds no block
}

void FormReceiver::Finish(NameValueList& fields) {
  EndPiece();
  for (std::string& line : lines_) fields.Add(std::move(line));
  std::vector<std::string>().swap(lines_);
}

}  // namespace tavimo
