// Reading the head of an HTTP request (request line and header lines) from
// the bytes a client has sent so far. This is the boundary for untrusted
// bytes: it is a pure function, its limits are the constants below, and it
// answers with a complete head, a request for more bytes, or a reason to
// close the connection without an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavimo {

// Request line and header lines together, with their line ends.
constexpr size_t kMaxRequestHeadBytes = 64 * 1024;
// Header lines of one request.
constexpr size_t kMaxHeaderLines = 256;
// Form text that one request may make the server hold in memory: a
// URL-encoded body, or every header byte and field value of a multipart body
// (its files go to disk and are not counted); each field line counts with
// what it costs besides its text (FormReceiver, MultipartReceiver).
constexpr uint64_t kMaxFormTextBytes = uint64_t{32} << 20;

struct RequestHead {
  std::string Method;
  std::string URL;
  std::vector<std::pair<std::string, std::string>> Headers;
  // From Content-Length when it holds a whole number above 0, else 0.
  uint64_t BodyLength = 0;
};

struct HeadReading {
  enum class Outcome { kNeedMore, kComplete, kClose };
  Outcome outcome = Outcome::kNeedMore;
  RequestHead head;      // kComplete: the head
  size_t head_size = 0;  // kComplete: bytes of the input that the head took
  std::string reason;    // kClose: why, as the system log shows it
};

// Reads the head from `bytes`, everything received so far; `at_end` tells
// that the client has closed its side, so no more bytes will come. Lines end
// with CR LF only; at the end, what is left forms the last line. Answers
// kNeedMore only while `at_end` is false and no limit is passed.
HeadReading ReadRequestHead(std::string_view bytes, bool at_end);

}  // namespace tavimo
