/*
 * Keeps track of where request text lies while a text is rebuilt. OutsideRequestText searches
 * forward and passes over matches that share a byte with a non-empty span. MarkedTextBuilder
 * copies pieces of a source in order, clips and shifts each span into the output, and lets
 * AppendSpan join spans that meet. The two replace functions pair a search with a builder: they
 * copy the text between matches and append the replacement.
 */
#include "engine/marked_text.h"

#include <algorithm>
#include <utility>

namespace tavimo {
namespace {

bool IsEmpty(TextSpan span) { return span.begin == span.end; }

}  // namespace

// Pieces of one value cut apart join again, so a value never looks like two,
// and empty values at one place are one, so the spans a text holds stay
// bounded by its bytes.
void AppendSpan(TextSpans& spans, TextSpan span) {
  // For example, a last span {2,5} and a new span {5,8} become one span {2,8}, while an empty span
  // that touches a non-empty one stays a separate span.
  if (!spans.empty() && spans.back().end == span.begin) {
    TextSpan& last = spans.back();
    if (IsEmpty(span) && IsEmpty(last)) return;
    if (!IsEmpty(span) && !IsEmpty(last)) {
      last.end = span.end;
      return;
    }
  }
  spans.push_back(span);
}

size_t OutsideRequestText::Find(std::string_view needle, size_t pos) {
  const TextSpans& spans = text_.request;
  while (true) {
    const size_t at = text_.text.find(needle, pos);
    if (at == std::string::npos || spans.empty()) return at;
    while (find_next_ < spans.size() && spans[find_next_].end <= at) ++find_next_;
    // Every span from find_next_ on ends after `at`, so one that also begins before the match ends
    // overlaps it unless it is empty; the first such span decides. For example, a span {2,5}
    // blocks a match at 3, and the search resumes at 5.
    size_t blocked_until = std::string::npos;
    for (size_t k = find_next_; k < spans.size() && spans[k].begin < at + needle.size(); ++k) {
      if (!IsEmpty(spans[k])) {
        blocked_until = spans[k].end;
        break;
      }
    }
    if (blocked_until == std::string::npos) return at;
    pos = blocked_until;
  }
}

bool OutsideRequestText::TouchesRequestText(size_t begin, size_t end) {
  const TextSpans& spans = text_.request;
  while (touch_next_ < spans.size() && spans[touch_next_].end < begin) ++touch_next_;
  for (size_t k = touch_next_; k < spans.size() && spans[k].begin <= end; ++k) {
    const TextSpan span = spans[k];
    // An empty span counts anywhere in [begin, end], but a non-empty one counts only when it
    // shares a byte, so a span that ends exactly at `begin` does not count.
    if (IsEmpty(span) ? span.begin >= begin : span.begin < end && span.end > begin) return true;
  }
  return false;
}

MarkedTextBuilder::MarkedTextBuilder(const MarkedText& source) : source_(source) {
  out_.text.reserve(source.text.size());
}

void MarkedTextBuilder::Copy(size_t begin, size_t end) {
  const size_t base = out_.text.size();
  out_.text.append(source_.text, begin, end - begin);
  const TextSpans& spans = source_.request;
  for (; next_ < spans.size(); ++next_) {
    const TextSpan span = spans[next_];
    if (span.begin > end) break;
    const size_t from = std::max(span.begin, begin);
    const size_t to = std::min(span.end, end);
    // The span is clipped to the copied range and moved to where those bytes land. For example,
    // with an empty output, span {3,9} copied by Copy(0,5) gives {3,5}, and the rest comes with a
    // later copy.
    const bool kept = IsEmpty(span) ? span.begin >= begin : to > from;
    if (kept) AppendSpan(out_.request, {base + from - begin, base + to - begin});
    if (span.end > end) break;  // its rest belongs to a later copy
  }
}

void MarkedTextBuilder::Append(std::string_view value, bool request_text) {
  const size_t begin = out_.text.size();
  out_.text.append(value);
  if (request_text) AppendSpan(out_.request, {begin, out_.text.size()});
}

MarkedText MarkedTextBuilder::Take() && { return std::move(out_); }

void ReplaceOutsideRequestText(MarkedText& text, std::string_view from, std::string_view to) {
  if (text.text.find(from) == std::string::npos) return;
  OutsideRequestText finder(text);
  MarkedTextBuilder out(text);
  size_t pos = 0;
  for (size_t at; (at = finder.Find(from, pos)) != std::string::npos; pos = at + from.size()) {
    out.Copy(pos, at);
    out.Append(to, false);
  }
  out.CopyRest(pos);
  text = std::move(out).Take();
}

void ReplaceKeepingMarks(MarkedText& text, std::string_view from, std::string_view to) {
  if (text.text.find(from) == std::string::npos) return;
  const TextSpans& spans = text.request;
  MarkedTextBuilder out(text);
  size_t pos = 0;
  size_t k = 0;  // first span that ends after the latest `from`
  // The bytes of a `from` are never copied, so a span that runs through one loses them; the marked
  // `to` appended in between then joins the span's pieces on both sides.
  for (size_t at; (at = text.text.find(from, pos)) != std::string::npos; pos = at + from.size()) {
    out.Copy(pos, at);
    while (k < spans.size() && spans[k].end <= at) ++k;
    // Nothing put in for a removed byte, so the pieces around it join.
    if (!to.empty()) out.Append(to, k < spans.size() && spans[k].begin <= at);
  }
  out.CopyRest(pos);
  text = std::move(out).Take();
}

}  // namespace tavimo
