// Date conversion takes whatever a form puts inside "日付形式変換（...）", and
// "『今日+N』" day offsets come from definition text that may hold request
// values; every stored date must read as yyyy-mm-dd whatever N is. In a line
// with request text (marked as fuzz/marked_input.h says), the conversion in
// one pass must give what converting one marker at a time from the start of
// the line gives, marks included.
#include "engine/date_markers.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/marked_input.h"
#include "server/process_state.h"

using tavimo::MarkedText;
using tavimo::MarkedTextBuilder;
using tavimo::OutsideRequestText;
using tavimo::TextSpan;
using tavimo::TextSpans;
using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

namespace {

constexpr std::string_view kDateMarker = "日付形式変換（";
constexpr std::string_view kDateClose = "）";

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// yyyy-mm-dd; a year before 1 is written with its sign and as many digits
// as it has.
bool IsStoredDate(std::string_view date) {
  bool negative = date.starts_with('-');
  if (negative) date.remove_prefix(1);
  if (date.size() < 7) return false;
  std::string_view year = date.substr(0, date.size() - 6);
  std::string_view month = date.substr(date.size() - 5, 2);
  std::string_view day = date.substr(date.size() - 2);
  return IsDigits(year) && (negative || year.size() >= 4) && date[date.size() - 6] == '-' &&
         date[date.size() - 3] == '-' && IsDigits(month) && IsDigits(day);
}

// The result of the one marker around x, x being request text so that no
// "）" in it can close the marker.
std::string ResultOf(const std::string& x) {
  MarkedText marker{std::string(kDateMarker) + x + std::string(kDateClose),
                    {{kDateMarker.size(), kDateMarker.size() + x.size()}}};
  tavimo::DateFormatConvert(marker);
  return marker.text;
}

// One marker at a time, the line rebuilt after each, the search starting
// over from the beginning.
MarkedText ConvertedOneByOne(MarkedText line) {
  while (true) {
    OutsideRequestText finder(line);
    const size_t start = finder.Find(kDateMarker, 0);
    if (start == std::string::npos) return line;
    const size_t x_start = start + kDateMarker.size();
    const size_t end = finder.Find(kDateClose, x_start);
    if (end == std::string::npos) return line;
    const std::string x = line.text.substr(x_start, end - x_start);
    const std::string r = ResultOf(x);
    MarkedTextBuilder out(line);
    out.Copy(0, start);
    if (r == x) {
      out.Copy(x_start, end);
    } else {
      out.Append(r, finder.TouchesRequestText(x_start, end));
    }
    out.CopyRest(end + kDateClose.size());
    line = std::move(out).Take();
  }
}

// Pieces of request text that touch are one piece, and empty values at one
// place are one.
TextSpans Joined(const TextSpans& spans) {
  TextSpans out;
  for (const TextSpan& span : spans) {
    const bool empty = span.begin == span.end;
    if (!out.empty() && out.back().end == span.begin) {
      const bool last_empty = out.back().begin == out.back().end;
      if (empty && last_empty) continue;
      if (!empty && !last_empty) {
        out.back().end = span.end;
        continue;
      }
    }
    out.push_back(span);
  }
  return out;
}

bool SameSpans(const TextSpans& a, const TextSpans& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].begin != b[i].begin || a[i].end != b[i].end) return false;
  }
  return true;
}

void CheckMarkedLine(std::string_view input) {
  const MarkedText line = tavimo::fuzzing::MarkedFromInput(input);
  MarkedText converted = line;
  tavimo::DateFormatConvert(converted);
  Require(tavimo::fuzzing::MarksLieInOrder(converted), "marks lie in order within the line");
  const MarkedText expected = ConvertedOneByOne(line);
  Require(converted.text == expected.text, "one pass converts as one marker at a time");
  Require(SameSpans(Joined(converted.request), Joined(expected.request)),
          "one pass marks as one marker at a time");
  if (line.request.empty()) {
    Require(converted.text == tavimo::DateFormatConvert(line.text), "unmarked lines convert alike");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 3);
  const std::string& line = pieces[0];
  const std::string& script = pieces[1];

  std::string converted = tavimo::DateFormatConvert(line);
  if (line.find(kDateMarker) == std::string::npos) {
    Require(converted == line, "a line without the marker stays as it is");
  }
  CheckMarkedLine(pieces[2]);

  tavimo::Memory.Clear();
  for (tavimo::LocalTime today : {tavimo::LocalTime{2024, 2, 29}, tavimo::LocalTime{1, 1, 1}}) {
    tavimo::DateMemoryValueSet(script, today);
    // An offset text may hold "=" itself, so the date is what follows the
    // line's last "=".
    for (const std::string& stored : tavimo::Memory.Lines()) {
      Require(stored.starts_with("今日+"), "only day offsets are stored");
      Require(IsStoredDate(stored.substr(stored.rfind('=') + 1)), "a stored day offset is a date");
    }
  }
  return 0;
}
