/*
 * Splits the received bytes into CR LF lines with LineCursor, reads the first as the request line
 * and the following non-empty lines as headers up to the first empty line, then takes the body
 * length from the headers. The result starts as kNeedMore and becomes kComplete only once the
 * empty line is found. The size limit is checked against all the bytes received whenever more
 * bytes are needed, and against the head's own end once it is complete; the header count is
 * checked before each header is added.
 */
#include "server/http/http_reader.h"

#include <optional>

#include "platform/text.h"

namespace tavimo {
namespace {

constexpr std::string_view kNoMethod = "No REQUEST_METHOD passed from server.";
constexpr std::string_view kNoVersion = "Missing HTTP protocol version in request";
constexpr std::string_view kHeadTooLarge = "Request header too large";
constexpr std::string_view kTooManyHeaders = "Too many request header lines";

// Walks the input line by line.
class LineCursor {
 public:
  LineCursor(std::string_view bytes, bool at_end) : bytes_(bytes), at_end_(at_end) {}

  enum class Step { kLine, kNeedMore, kEnd };
  Step Next(std::string_view& line) {
    size_t end = bytes_.find("\r\n", pos_);
    if (end != std::string_view::npos) {
      line = bytes_.substr(pos_, end - pos_);
      pos_ = end + 2;
      return Step::kLine;
    }
    // Until the client closes its side, text without a CR LF may be an unfinished line, so nothing
    // is taken from it.
    if (!at_end_) return Step::kNeedMore;
    if (pos_ >= bytes_.size()) return Step::kEnd;
    // Once the client has closed, the text left without a line end is taken as the last line.
    line = bytes_.substr(pos_);
    pos_ = bytes_.size();
    return Step::kLine;
  }
  size_t Position() const { return pos_; }

 private:
  std::string_view bytes_;
  bool at_end_;
  size_t pos_ = 0;
};

HeadReading Close(std::string_view reason) {
  HeadReading reading;
  reading.outcome = HeadReading::Outcome::kClose;
  reading.reason = reason;
  return reading;
}

HeadReading NeedMore(std::string_view bytes) {
  // Checking every received byte here stops a head that never ends from growing past the limit
  // while the service keeps waiting for more.
  return bytes.size() > kMaxRequestHeadBytes ? Close(kHeadTooLarge) : HeadReading();
}

std::string_view CutWord(std::string_view& rest) {
  size_t blank = rest.find(' ');
  std::string_view word = rest.substr(0, blank);
  // With no blank left, the rest becomes empty; "GET /a" gives "GET", then "/a", then an empty
  // version, which is accepted.
  rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  return word;
}

// Fills method and target; answers the reason to close when the line is
// malformed.
std::optional<std::string_view> ParseRequestLine(std::string_view line, RequestHead& head) {
  head.Method = CutWord(line);
  head.URL = CutWord(line);
  std::string_view version = line;
  if (!version.empty() && !version.starts_with("HTTP/")) return kNoVersion;
  if (head.Method.empty()) return kNoMethod;
  return std::nullopt;
}

void AddHeader(std::string_view line, RequestHead& head) {
  size_t colon = line.find(':');
  // A line without a colon is skipped and does not count towards the header limit.
  if (colon == std::string_view::npos) return;
  head.Headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
}

uint64_t BodyLengthOf(const RequestHead& head) {
  std::string value;
  for (const auto& [name, header_value] : head.Headers) {
    // The scan goes through every header, so a repeated Content-Length keeps its last value.
    if (EqualsIgnoreCase(name, "Content-Length")) value = header_value;
  }
  std::optional<int32_t> length = ReadWholeNumber(value);
  return length && *length > 0 ? static_cast<uint64_t>(*length) : 0;
}

}  // namespace

HeadReading ReadRequestHead(std::string_view bytes, bool at_end) {
  using Step = LineCursor::Step;
  LineCursor cursor(bytes, at_end);
  HeadReading reading;
  std::string_view line;
  Step step = cursor.Next(line);
  if (step == Step::kNeedMore) return NeedMore(bytes);
  // A connection closed before it sent anything counts as an empty request line.
  if (step == Step::kEnd) line = {};
  if (auto reason = ParseRequestLine(line, reading.head)) return Close(*reason);
  // Ends at the empty line that closes the head, or when the cursor runs out of complete lines.
  while ((step = cursor.Next(line)) == Step::kLine && !line.empty()) {
    if (reading.head.Headers.size() == kMaxHeaderLines) return Close(kTooManyHeaders);
    AddHeader(line, reading.head);
  }
  if (step == Step::kNeedMore) return NeedMore(bytes);
  if (cursor.Position() > kMaxRequestHeadBytes) return Close(kHeadTooLarge);
  reading.outcome = HeadReading::Outcome::kComplete;
  reading.head.BodyLength = BodyLengthOf(reading.head);
  // This count includes the empty line's CR LF, so the body starts at this offset.
  reading.head_size = cursor.Position();
  return reading;
}

}  // namespace tavimo
