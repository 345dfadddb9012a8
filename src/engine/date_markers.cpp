#include "engine/date_markers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/utf8_scan.h"
#include "platform/text.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

constexpr std::string_view kDateOpen = "日付形式変換（";
constexpr std::string_view kDateClose = "）";
constexpr std::string_view kTodayOpen = "『今日+";
constexpr std::string_view kTodayClose = "』";
constexpr std::string_view kTodayName = "今日+";

std::string Prefixed(std::string_view prefix, std::string_view part) {
  std::string out(prefix);
  out.append(part);
  return out;
}

// Completes the parts of a date cut at its hyphens ("21-", "1-", "5") to
// four-digit years and two-digit months and days; other lengths stay.
std::string YearPart(std::string_view part) {
  size_t length = Utf8Length(part);
  if (length == 3) return Prefixed("20", part);
  if (length == 2) return Prefixed("200", part);
  return std::string(part);
}

std::string MonthPart(std::string_view part) {
  return Utf8Length(part) == 2 ? Prefixed("0", part) : std::string(part);
}

std::string DayPart(std::string_view part) {
  return Utf8Length(part) == 1 ? Prefixed("0", part) : std::string(part);
}

std::string CompleteParts(std::string_view y) {
  size_t first = y.find('-');
  std::string_view year = y.substr(0, first + 1);
  std::string_view rest = y.substr(first + 1);
  size_t second = rest.find('-');
  std::string_view month = second == std::string_view::npos ? "" : rest.substr(0, second + 1);
  std::string_view day = second == std::string_view::npos ? rest : rest.substr(second + 1);
  return YearPart(year) + MonthPart(month) + DayPart(day);
}

// The date text x of one marker in the form yyyy-mm-dd, as far as it goes.
// The eight-byte test is on bytes, the cutting on characters. A text with a
// quotation mark is never cut: x may be a request value whose quotation
// marks Inset has doubled, and a cut between two of them would close the
// SQL literal the value stands in.
std::string ConvertDate(std::string_view x) {
  std::string digits = ReplaceAll(ReplaceAll(x, "/", ""), "-", "");
  if (digits.size() == 8 && digits.find('\'') == std::string::npos) {
    std::string out(Utf8Substr(digits, 0, 4));
    out.append("-").append(Utf8Substr(digits, 4, 2));
    out.append("-").append(Utf8Substr(digits, 6, 2));
    return out;
  }
  if (x.find_first_of("/-") == std::string_view::npos) return std::string(x);
  std::string y = ReplaceAll(x, "/", "-");
  return Utf8Length(x) == 10 ? y : CompleteParts(y);
}

struct CalendarDate {
  int64_t year;
  int month;
  int day;
};

// Day number counted from 1970-01-01, by eras of 400 Gregorian years, so
// that any day count of 32 bits lands on a true date.
int64_t DaysFromCivil(CalendarDate date) {
  int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = date.month > 2 ? date.month - 3 : date.month + 9;
  int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CalendarDate CivilFromDays(int64_t z) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  CalendarDate date{};
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = yoe + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

// The date `days` days after the date of `now`.
LocalTime DaysAfter(const LocalTime& now, int64_t days) {
  CalendarDate date = CivilFromDays(DaysFromCivil({now.year, now.month, now.day}) + days);
  LocalTime out;
  out.year = static_cast<int>(date.year);
  out.month = date.month;
  out.day = date.day;
  return out;
}

// The line is converted in one buffer that holds the text written so far at
// its front and the text still to read at its back, with a gap between them.
// A marker's result goes back in front of the text still to read, together
// with the written bytes an opening text could begin in, because the next
// marker may begin there; removing a marker always leaves room for that, as
// a result is shorter than its marker. Each marker then costs its own length
// and a fixed amount, instead of a rewrite of the rest of the line.
// The marks travel the same way: those of the written text in order, those
// of the text still to read as a stack whose top is the first of them, so
// that both ends where text comes and goes are the ends of the vectors.
class GapLine {
 public:
  explicit GapLine(MarkedText&& line)
      : buffer_(std::move(line.text)), unread_(line.request.rbegin(), line.request.rend()) {}

  // The next whole marker in the text still to read, or false when none is
  // left. Moves the text before it to the written part.
  bool NextMarker(std::string_view& x) {
    size_t start = FindOutsideRequestText(kDateOpen, read_);
    if (start == std::string::npos) return false;
    x_start_ = start + kDateOpen.size();
    size_t end = FindOutsideRequestText(kDateClose, x_start_);
    if (end == std::string::npos) return false;
    Write(start - read_);
    x = std::string_view(buffer_).substr(x_start_, end - x_start_);
    marker_end_ = end + kDateClose.size();
    TakeMarksOfX(end);
    return true;
  }

  // Puts `r` in place of the marker NextMarker found; it is read again.
  void Replace(const std::string& r) {
    const std::string_view x(buffer_.data() + x_start_, marker_end_ - kDateClose.size() - x_start_);
    const bool keeps_marks_of_x = !x_marks_.empty() && r == x;
    read_ = marker_end_ - r.size();
    r.copy(buffer_.data() + read_, r.size());
    if (keeps_marks_of_x) {
      for (auto span = x_marks_.rbegin(); span != x_marks_.rend(); ++span) {
        unread_.push_back({read_ + span->begin, read_ + span->end});
      }
    } else if (!x_marks_.empty()) {
      unread_.push_back({read_, read_ + r.size()});
    }
    GiveBack(std::min(write_, kDateOpen.size() - 1));
  }

  MarkedText Finish() && {
    Write(buffer_.size() - read_);
    buffer_.resize(write_);
    return {std::move(buffer_), std::move(written_)};
  }

 private:
  // The first `needle` at or after `pos` that overlaps no request text still
  // to read; an empty span overlaps nothing.
  size_t FindOutsideRequestText(std::string_view needle, size_t pos) const {
    size_t next = unread_.size();  // unread_[next - 1] may still lie ahead
    while (true) {
      const size_t at = buffer_.find(needle, pos);
      if (at == std::string::npos || next == 0) return at;
      while (next > 0 && unread_[next - 1].end <= at) --next;
      size_t blocked_until = std::string::npos;
      for (size_t k = next; k > 0 && unread_[k - 1].begin < at + needle.size(); --k) {
        if (unread_[k - 1].begin != unread_[k - 1].end) {
          blocked_until = unread_[k - 1].end;
          break;
        }
      }
      if (blocked_until == std::string::npos) return at;
      pos = blocked_until;
    }
  }

  // Moves the marks of x, from its opening text to its "）" at `end`, off
  // the stack; those within the marker's own texts (empty ones) go.
  void TakeMarksOfX(size_t end) {
    x_marks_.clear();
    while (!unread_.empty() && unread_.back().end <= end) {
      const TextSpan span = unread_.back();
      unread_.pop_back();
      if (span.begin >= x_start_)
        AppendSpan(x_marks_, {span.begin - x_start_, span.end - x_start_});
    }
    while (!unread_.empty() && unread_.back().end < marker_end_) unread_.pop_back();
  }

  // Moves `count` bytes from the text still to read to the written text. No
  // request text lies across the end of those bytes: they end at an opening
  // text or at the end of the line.
  void Write(size_t count) {
    const size_t until = read_ + count;
    while (!unread_.empty() && unread_.back().end <= until) {
      const TextSpan span = unread_.back();
      unread_.pop_back();
      AppendSpan(written_, {span.begin - read_ + write_, span.end - read_ + write_});
    }
    std::memmove(buffer_.data() + write_, buffer_.data() + read_, count);
    write_ += count;
    read_ += count;
  }

  // Moves the last `count` written bytes back to the text still to read,
  // cutting a piece of request text that lies across where they begin.
  void GiveBack(size_t count) {
    const size_t write = write_ - count;
    const size_t read = read_ - count;
    while (!written_.empty() && written_.back().end > write) {
      TextSpan span = written_.back();
      if (span.begin < write) {
        written_.back().end = write;
        span.begin = write;
      } else {
        written_.pop_back();
      }
      unread_.push_back({span.begin - write + read, span.end - write + read});
    }
    std::memmove(buffer_.data() + read, buffer_.data() + write, count);
    write_ = write;
    read_ = read;
  }

  std::string buffer_;
  size_t write_ = 0;  // buffer_[0, write_) is written
  size_t read_ = 0;   // buffer_[read_, end) is still to read
  size_t x_start_ = 0;
  size_t marker_end_ = 0;
  TextSpans written_;  // in buffer_[0, write_), in order
  TextSpans unread_;   // in buffer_[read_, end), the first one last
  TextSpans x_marks_;  // of the marker's x, from its start
};

}  // namespace

void DateFormatConvert(MarkedText& line) {
  if (line.text.find(kDateOpen) == std::string::npos) return;
  GapLine text(std::move(line));
  std::string_view x;
  while (text.NextMarker(x)) text.Replace(ConvertDate(x));
  line = std::move(text).Finish();
}

std::string DateFormatConvert(std::string_view line) {
  MarkedText marked{std::string(line), {}};
  DateFormatConvert(marked);
  return std::move(marked.text);
}

void DateMemoryValueSet(const std::string& SQLtext) { DateMemoryValueSet(SQLtext, LocalNow()); }

void DateMemoryValueSet(const std::string& SQLtext, const LocalTime& now) {
  size_t pos = 0;
  while ((pos = SQLtext.find(kTodayOpen, pos)) != std::string::npos) {
    size_t n_start = pos + kTodayOpen.size();
    size_t end = SQLtext.find(kTodayClose, n_start);
    if (end == std::string::npos) return;
    std::string_view n = std::string_view(SQLtext).substr(n_start, end - n_start);
    std::string name = Prefixed(kTodayName, n);
    if (Memory.Value(name).empty()) {
      Memory.SetValue(name, FormatDate(DaysAfter(now, ReadWholeNumber(n).value_or(0))));
    }
    pos = end + kTodayClose.size();
  }
}

}  // namespace tavimo
