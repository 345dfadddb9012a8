/*
 * Holds a page as a list of views into owned strings, each view marked as request text or not, and
 * edits the page by rebuilding that list. Find and BeginsAt locate a text within or across
 * non-request pieces. After and CopyPieces cut the list at positions, and Replace and ReplaceAll
 * splice in kept texts. Take joins the views, reusing one owned buffer in place when it can.
 */
#include "engine/page_pieces.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/heap.h"

namespace tavimo {

// An empty span overlaps nothing, so it needs no piece of its own.
PagePieces::PagePieces(MarkedText page) {
  // The spans are moved out before the text is handed to Keep. For example, "abcdef" with span
  // {2,4} gives "ab", then request text "cd", then "ef".
  const TextSpans spans = std::move(page.request);
  const std::string_view text = Keep(std::move(page.text));
  size_t pos = 0;
  for (const TextSpan& span : spans) {
    if (span.begin == span.end) continue;
    if (span.begin > pos) pieces_.push_back({text.substr(pos, span.begin - pos), false});
    pieces_.push_back({text.substr(span.begin, span.end - span.begin), true});
    pos = span.end;
  }
  if (pos < text.size()) pieces_.push_back({text.substr(pos), false});
}

std::string_view PagePieces::Keep(std::string text) { return texts_.emplace_back(std::move(text)); }

// A match inside a piece starts before any that runs across its end, so
// those are looked for only where the piece has none.
PagePieces::Position PagePieces::Find(std::string_view text, Position from) const {
  for (size_t i = from.piece; i < pieces_.size(); ++i) {
    if (pieces_[i].request_text) continue;
    const std::string_view piece = pieces_[i].text;
    const size_t start = i == from.piece ? from.offset : 0;
    const size_t inside = piece.find(text, start);
    if (inside != std::string_view::npos) return Position{i, inside};
    // Only a start in the last text.size() - 1 bytes can run past the piece. For example, with
    // piece "abX", next piece "Yc" and needle "XY", across starts at 2 and BeginsAt matches across
    // the two pieces.
    size_t across = piece.size() >= text.size() ? piece.size() - text.size() + 1 : 0;
    for (across = std::max(across, start); across < piece.size(); ++across) {
      if (BeginsAt(text, Position{i, across})) return Position{i, across};
    }
  }
  return Position{kNone, 0};
}

bool PagePieces::BeginsAt(std::string_view text, Position at) const {
  for (size_t i = at.piece, offset = at.offset; !text.empty(); ++i, offset = 0) {
    if (i >= pieces_.size() || pieces_[i].request_text) return false;
    const std::string_view part = pieces_[i].text.substr(offset, text.size());
    if (!text.starts_with(part)) return false;
    text.remove_prefix(part.size());
  }
  return true;
}

PagePieces::Position PagePieces::After(Position at, size_t length) const {
  while (at.piece < pieces_.size()) {
    const size_t left = pieces_[at.piece].text.size() - at.offset;
    // A length that reaches exactly the end of a piece moves to offset 0 of the next piece;
    // running past the last piece gives {pieces_.size(), 0}.
    if (length < left) return Position{at.piece, at.offset + length};
    length -= left;
    at = Position{at.piece + 1, 0};
  }
  return at;
}

void PagePieces::CopyPieces(std::vector<Piece>& out, Position begin, Position end) const {
  // kNone as end is clamped to the last piece here, and since it equals no piece index, that piece
  // is copied whole.
  const size_t last = std::min(end.piece, pieces_.size() - 1);
  for (size_t i = begin.piece; i < pieces_.size() && i <= last; ++i) {
    const size_t from = i == begin.piece ? begin.offset : 0;
    const Piece& piece = pieces_[i];
    const size_t to = i == end.piece ? end.offset : piece.text.size();
    if (to > from) out.push_back({piece.text.substr(from, to - from), piece.request_text});
  }
}

void PagePieces::Replace(Position at, size_t length, std::string text, bool request_text) {
  std::vector<Piece> out;
  CopyPieces(out, Position{0, 0}, at);
  // An empty text adds no piece, so no piece is ever empty.
  if (!text.empty()) out.push_back({Keep(std::move(text)), request_text});
  CopyPieces(out, After(at, length), Position{kNone, 0});
  pieces_ = std::move(out);
}

void PagePieces::ReplaceAll(std::string_view from, std::string_view to, bool request_text) {
  if (from.empty()) return;
  Position at = Find(from, Position{0, 0});
  if (at.piece == kNone) return;
  // Every replacement views one stored copy of `to`; when that copy is used more than once,
  // TextToJoinIn never picks it.
  const std::string_view kept = to.empty() ? std::string_view() : Keep(std::string(to));
  std::vector<Piece> out;
  Position rest{0, 0};
  for (; at.piece != kNone; at = Find(from, rest)) {
    CopyPieces(out, rest, at);
    if (!kept.empty()) out.push_back({kept, request_text});
    rest = After(at, from.size());
  }
  CopyPieces(out, rest, Position{kNone, 0});
  pieces_ = std::move(out);
}

namespace {

bool Views(std::string_view piece, const std::string& text) {
  const std::less_equal<const char*> at_or_before;
  // std::less gives pointers a total order, so comparing against a buffer that the view may not
  // point into is well defined.
  return at_or_before(text.data(), piece.data()) &&
         std::less<const char*>()(piece.data(), text.data() + text.size());
}

}  // namespace

std::string* PagePieces::TextToJoinIn(size_t size) {
  std::string* best = nullptr;
  for (std::string& text : texts_) {
    // Only strings larger than the best one so far are checked, so the largest fitting string
    // wins.
    if (text.capacity() < size || (best != nullptr && text.size() <= best->size())) continue;
    size_t viewing = 0;
    bool whole = false;
    for (const Piece& piece : pieces_) {
      if (!Views(piece.text, text)) continue;
      ++viewing;
      whole = piece.text.size() == text.size();
    }
    if (viewing == 1 && whole) best = &text;
  }
  return best;
}

std::string PagePieces::JoinIn(std::string& text, size_t k, size_t size) {
  size_t before = 0;
  for (size_t i = 0; i < k; ++i) before += pieces_[i].text.size();
  const size_t length = text.size();
  std::string page = std::move(text);
  page.resize(size);
  // The text's bytes move to the offset where the pieces before it end, and the other pieces are
  // written around them. For example, with pieces "ab", the text "XYZ" and "c": before is 2 and
  // size is 6, giving "abXYZc".
  std::memmove(page.data() + before, page.data(), length);
  char* at = page.data();
  for (size_t i = 0; i < pieces_.size(); ++i) {
    if (i == k) {
      at += length;
    } else {
      at = std::copy(pieces_[i].text.begin(), pieces_[i].text.end(), at);
    }
  }
  return page;
}

std::string PagePieces::Join() const {
  size_t size = 0;
  for (const Piece& piece : pieces_) size += piece.text.size();
  std::string page;
  // One byte more: the response ends a page that does not end with a line
  // break with one, which must not move the whole page.
  page.reserve(size + 1);
  PreferLargePages(page.data(), page.capacity());
  for (const Piece& piece : pieces_) page.append(piece.text);
  return page;
}

std::string PagePieces::Take() {
  size_t size = 0;
  for (const Piece& piece : pieces_) size += piece.text.size();
  // The extra byte leaves room for the line break that the response may add.
  std::string* text = TextToJoinIn(size + 1);
  std::string page;
  if (text == nullptr) {
    page = Join();
  } else {
    size_t k = 0;
    while (pieces_[k].text.data() != text->data()) ++k;
    page = JoinIn(*text, k, size);
  }
  // Some pieces may view the string that was moved into the page, so the pieces are cleared along
  // with their texts.
  pieces_.clear();
  texts_.clear();
  return page;
}

}  // namespace tavimo
