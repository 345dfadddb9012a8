// A text being expanded, together with where the text a request sent lies in
// it. Request text is data: the passes that look for syntax (markers, page
// slots, jump lines, date markers, escapes) look only outside it, so that a
// value a user typed stays what it is wherever it is inserted. The text of a
// template or script and the stored values inserted into it carry no mark.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

// The bytes [begin, end) of a text.
struct TextSpan {
  size_t begin = 0;
  size_t end = 0;
};

// In the order of the text, without overlaps. An empty request value leaves an
// empty span where it went.
using TextSpans = std::vector<TextSpan>;

// Appends `span`, which begins at or after the end of the last one: joined to
// a non-empty last one that it touches when it is not empty itself, and left
// out when it and the last one are both empty at one place.
void AppendSpan(TextSpans& spans, TextSpan span);

struct MarkedText {
  std::string text;
  TextSpans request = {};  // where request text lies
};

// Finds texts that share no byte with the request text of a MarkedText.
// Searches go forward only, so that each span is passed once over a scan.
class OutsideRequestText {
 public:
  // `text` must outlive the finder and stay unchanged.
  explicit OutsideRequestText(const MarkedText& text) : text_(text) {}
  explicit OutsideRequestText(MarkedText&&) = delete;

  // The first `needle` at or after `pos` that overlaps no request text (an
  // empty span overlaps nothing); npos when there is none. `pos` must not lie
  // before the result of an earlier call.
  size_t Find(std::string_view needle, size_t pos);

  // Whether request text, an empty span included, lies within [begin, end]:
  // at `begin`, at `end` or between. `begin` must not lie before the `begin`
  // of an earlier call.
  bool TouchesRequestText(size_t begin, size_t end);

 private:
  const MarkedText& text_;
  size_t find_next_ = 0;   // first span that ends after the latest text found
  size_t touch_next_ = 0;  // first span that ends at or after the latest `begin`
};

// Puts a MarkedText together from pieces of a source, taken in the source's
// order, and inserted values. Each piece keeps the marks it had.
class MarkedTextBuilder {
 public:
  // `source` must outlive the builder and stay unchanged.
  explicit MarkedTextBuilder(const MarkedText& source);
  explicit MarkedTextBuilder(MarkedText&&) = delete;

  // Appends the source's bytes [begin, end), with the part of its request
  // text that lies there (an empty span at `begin` or `end` included, once).
  // `begin` must not lie before the `end` of the previous copy.
  void Copy(size_t begin, size_t end);
  // Appends the source from `begin` to its end.
  void CopyRest(size_t begin) { Copy(begin, source_.text.size()); }
  // Appends a value, as request text or as text of the template, the script
  // or a stored value.
  void Append(std::string_view value, bool request_text);

  // Where the next byte appended will go.
  size_t Size() const { return out_.text.size(); }
  MarkedText Take() &&;

 private:
  const MarkedText& source_;
  size_t next_ = 0;  // first source span not wholly copied or passed
  MarkedText out_;
};

// Replaces every `from` that overlaps no request text by `to`, which carries
// no mark: the escapes a script writes. The text is rebuilt only when it
// holds a `from`.
void ReplaceOutsideRequestText(MarkedText& text, std::string_view from, std::string_view to);

// Replaces every `from` by `to`, which is request text where the `from` it
// replaces was; an empty `to` removes it, the request text around it staying
// one piece. `from` must be one byte, or a text that no span boundary cuts.
// The text is rebuilt only when it holds a `from`.
void ReplaceKeepingMarks(MarkedText& text, std::string_view from, std::string_view to);

}  // namespace tavimo
