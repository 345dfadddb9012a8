// A page being filled, held as pieces whose texts joined make the page. A
// replacement cuts the pieces around what it replaces and puts the new text
// between them, so a large page is never copied for a replacement; it is
// joined once at the end. A text is found also where it runs across pieces,
// so every replacement works exactly as on the joined text, but never where
// it would share a byte with request text: pieces that hold request text are
// data, never searched.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/marked_text.h"

namespace tavimo {

class PagePieces {
 public:
  explicit PagePieces(MarkedText page);

  // Replaces the first `from` by the text `make()` returns, called only when
  // there is one; that text is request text when `request_text` says so.
  // Returns whether there was one.
  template <typename Make>
  bool ReplaceFirst(std::string_view from, Make make, bool request_text = false) {
    const Position at = Find(from, Position{0, 0});
    if (at.piece == kNone) return false;
    Replace(at, from.size(), make(), request_text);
    return true;
  }

  // Replaces every `from` from left to right; the search goes on after the
  // text put in, which is never searched again. An empty `from` changes
  // nothing.
  void ReplaceAll(std::string_view from, std::string_view to, bool request_text = false);

  // The page, with room for one more byte.
  std::string Join() const;
  // The same page, taking the pieces apart: a text shown whole by one piece,
  // with room for the page, becomes the page in place, so that a large text
  // is neither copied to new memory nor held twice. The pieces are empty
  // afterwards.
  std::string Take();

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  struct Position {
    size_t piece;   // kNone: not found
    size_t offset;  // within the piece
  };

  struct Piece {
    std::string_view text;
    bool request_text;
  };

  // Where `text` first begins at or after `from`, outside request text.
  Position Find(std::string_view text, Position from) const;
  bool BeginsAt(std::string_view text, Position at) const;
  // The position `length` bytes after `at`.
  Position After(Position at, size_t length) const;
  // Appends the pieces from `begin` up to `end` (kNone: the end) to `out`.
  void CopyPieces(std::vector<Piece>& out, Position begin, Position end) const;
  void Replace(Position at, size_t length, std::string text, bool request_text);
  std::string_view Keep(std::string text);
  // The text that one piece shows whole and no other piece views, with room
  // for `size` bytes and one more; the largest such, or null.
  std::string* TextToJoinIn(size_t size);
  // Makes `text`, shown by piece `k`, the page of `size` bytes.
  std::string JoinIn(std::string& text, size_t k, size_t size);

  std::deque<std::string> texts_;  // what the pieces view; a deque never moves them
  std::vector<Piece> pieces_;
};

}  // namespace tavimo
