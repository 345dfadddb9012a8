// Decoding of query texts and form bodies ("application/x-www-form-urlencoded")
// into name=value lines, and the count of form text that one request makes
// the server hold in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_value_list.h"

namespace tavimo {

// One piece decoded as a whole: "+" becomes a blank, "%" and two hexadecimal
// digits the byte they give, "%%" a "%", and any other "%" one blank in place
// of itself and of the (up to two) characters after it.
std::string FormDecode(std::string_view piece);
// The same in place: the result is never longer than the piece.
void FormDecodeInPlace(std::string& piece);

// Cuts `text` at every "&", skips empty pieces and adds each decoded piece to
// `fields` as one line, in order; an encoded "=" in a name therefore ends the
// name.
void DecodeFormFields(std::string_view text, NameValueList& fields);

// The bytes of form text that a request holds in memory, counted while they
// arrive against a limit, whatever becomes of them.
class FormTextCount {
 public:
  // `what` begins the message of the refusal.
  FormTextCount(uint64_t limit, std::string what) : limit_(limit), what_(std::move(what)) {}

  // Counts `bytes` more. Raises Failure (kind "HttpError") "<what> larger
  // than <limit> bytes" once the count passes the limit.
  void Hold(uint64_t bytes);
  // Hold(bytes.size()), then appends them to `text`. A text that has grown
  // past a megabyte gets room at once for all that the limit still allows,
  // so it is never copied into a block of twice its size while its old block
  // is still held: a text just under the limit costs its own size, not
  // nearly twice that.
  void Append(std::string& text, std::string_view bytes);

 private:
  uint64_t limit_;
  uint64_t held_ = 0;
  std::string what_;
};

// Decodes a form body while it arrives, as DecodeFormFields does: each piece
// is gathered up to its "&" and then decoded in place into its line, so the
// body is never held beside its lines.
class FormReceiver {
 public:
  // `text_limit`: the bytes that the lines may hold, each line counted with
  // what it costs besides its text.
  explicit FormReceiver(uint64_t text_limit);

  // Takes the next bytes. Raises Failure (kind "HttpError") as soon as the
  // lines hold more than the text limit.
  void Append(std::string_view bytes);
  // Adds the lines to `fields`, in order, the last piece included.
  void Finish(NameValueList& fields);

  // What a line costs in memory besides its text: its place in this list
  // and in the fields it goes to, and the header of its own block.
  static constexpr uint64_t kHeldBytesPerLine = 96;

 private:
  void EndPiece();

  FormTextCount count_;
  std::string piece_;  // the bytes of the current piece, not yet decoded
  std::vector<std::string> lines_;
};

}  // namespace tavimo
