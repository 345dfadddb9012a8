/*
 * Turns a Response into HTTP/1.1 bytes passed to its sinks: a status line and header block, then a
 * body taken either from stored lines or from an owned file descriptor. AddLine, SetLines and
 * SetContent keep a running byte count that becomes Content-Length, while SetContentStream swaps
 * in a descriptor and its size. SendContent must come after the fields are set; it sends the
 * headers once if they have not gone yet, then the body once. The Response owns the stream
 * descriptor and closes it when it is replaced or destroyed.
 */
#include "server/http_response.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/failure.h"
#include "platform/text.h"

namespace tavimo {
namespace {

// Body lines are gathered into pieces of about this size before they go out.
constexpr size_t kSendPieceSize = 64 * 1024;

struct StatusPhrase {
  int code;
  std::string_view phrase;
};

// Searched linearly by ReasonPhrase; a code missing here still gets a status line, with "Unknown
// status".
constexpr StatusPhrase kStatusPhrases[] = {{100, "Continue"},
                                           {101, "Switching Protocols"},
                                           {200, "OK"},
                                           {201, "Created"},
                                           {202, "Accepted"},
                                           {203, "Non-Authoritative Information"},
                                           {204, "No Content"},
                                           {205, "Reset Content"},
                                           {206, "Partial Content"},
                                           {300, "Multiple Choices"},
                                           {301, "Moved Permanently"},
                                           {302, "Found"},
                                           {303, "See Other"},
                                           {304, "Not Modified"},
                                           {305, "Use Proxy"},
                                           {307, "Temporary Redirect"},
                                           {400, "Bad Request"},
                                           {401, "Unauthorized"},
                                           {402, "Payment Required"},
                                           {403, "Forbidden"},
                                           {404, "Not Found"},
                                           {405, "Method Not Allowed"},
                                           {406, "Not Acceptable"},
                                           {407, "Proxy Authentication Required"},
                                           {408, "Request Timeout"},
                                           {409, "Conflict"},
                                           {410, "Gone"},
                                           {411, "Length Required"},
                                           {412, "Precondition Failed"},
                                           {413, "Payload Too Large"},
                                           {414, "URI Too Long"},
                                           {415, "Unsupported Media Type"},
                                           {416, "Range Not Satisfiable"},
                                           {417, "Expectation Failed"},
                                           {426, "Upgrade Required"},
                                           {500, "Internal Server Error"},
                                           {501, "Not Implemented"},
                                           {502, "Bad Gateway"},
                                           {503, "Service Unavailable"},
                                           {504, "Gateway Timeout"},
                                           {505, "HTTP Version Not Supported"}};

std::string_view ReasonPhrase(int code) {
  for (const StatusPhrase& entry : kStatusPhrases) {
    if (entry.code == code) return entry.phrase;
  }
  return "Unknown status";
}

// Pads non-negative codes to three digits: 7 gives "007", 404 stays "404"; a negative code such as
// -5 stays "-5", and 1000 keeps all four digits.
std::string ThreeDigits(int code) {
  std::string digits = std::to_string(code);
  if (code >= 0 && digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

void AddHeaderLine(std::string& head, std::string_view name, std::string_view value) {
  head.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

// A descriptor handed over by SetContentStream is owned here, whether or not it was ever sent.
Response::~Response() {
  if (stream_fd_ >= 0) close(stream_fd_);
}

// Each line counts its size plus one for the "\n" that SendLines adds after it: lines "ab" and ""
// give 3 + 1 = 4 bytes.
void Response::AddLine(std::string line) {
  lines_bytes_ += static_cast<int64_t>(line.size()) + 1;
  contents_.push_back(std::move(line));
  content_length_ = lines_bytes_;
}

// The count is rebuilt from scratch because the new lines replace all earlier ones.
void Response::SetLines(std::vector<std::string> lines) {
  contents_ = std::move(lines);
  lines_bytes_ = 0;
  for (const std::string& line : contents_) lines_bytes_ += static_cast<int64_t>(line.size()) + 1;
  content_length_ = lines_bytes_;
}

void Response::SetContent(std::string_view text) { SetLines(SplitLines(text)); }

std::string Response::Content() const { return JoinLines(contents_); }

// Any earlier stream descriptor is closed first, so that only one is ever owned; `size` becomes
// Content-Length unchanged.
void Response::SetContentStream(int fd, int64_t size) {
  if (stream_fd_ >= 0) close(stream_fd_);
  stream_fd_ = fd;
  content_length_ = size;
}

// A name already present in any letter case keeps its first spelling and position and only takes
// the new value.
void Response::SetCustomHeader(std::string_view name, std::string_view value) {
  for (auto& [header_name, header_value] : custom_headers_) {
    if (EqualsIgnoreCase(header_name, name)) {
      header_value = value;
      return;
    }
  }
  custom_headers_.emplace_back(name, value);
}

void Response::SendContent() {
  // A second call raises rather than sending the body twice.
  if (content_sent_) throw Failure("HTTP Response content was already sent", "HttpError");
  if (!headers_sent_) SendHeaders();
  // Counted as sent from the first byte on: a body cut off by a failing
  // client cannot be sent again.
  content_sent_ = true;
  if (HasContentStream()) {
    SendStream();
  } else {
    SendLines();
  }
}

void Response::SendHeaders() {
  // The line carries the standard phrase for the code, while the Status header carries CodeText as
  // given.
  std::string head = "HTTP/1.1 " + ThreeDigits(Code) + " ";
  head.append(ReasonPhrase(Code)).append("\r\n");
  AddHeaderLine(head, "Status", std::to_string(Code) + " " + CodeText);
  // Content-Length is left out entirely when no content or stream was ever set.
  if (content_length_) AddHeaderLine(head, "Content-Length", std::to_string(*content_length_));
  if (!ContentType.empty()) AddHeaderLine(head, "Content-Type", ContentType);
  for (const auto& [name, value] : custom_headers_) {
    // An empty value leaves its header out, so setting a header to "" drops it from the response.
    if (!value.empty()) AddHeaderLine(head, name, value);
  }
  head.append("\r\n");
  // Marked as sent before the sink runs, so that a sink which fails does not lead to the head
  // going out again.
  headers_sent_ = true;
  sink_(head);
}

void Response::SendLines() {
  std::string piece;
  for (const std::string& line : contents_) {
    piece.append(line).push_back('\n');
    // A piece goes out once it reaches 64 KiB, so a single long line is sent whole in one larger
    // piece.
    if (piece.size() >= kSendPieceSize) {
      sink_(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) sink_(piece);
}

void Response::SendStream() {
  // The file sink sends straight from the descriptor; the descriptor stays owned here.
  if (file_sink_) {
    file_sink_(stream_fd_);
    return;
  }
  std::string piece(kSendPieceSize, '\0');
  for (;;) {
    // Reads from the descriptor's current offset until end of file, passing each chunk to the sink
    // as it arrives.
    ssize_t n = read(stream_fd_, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(std::string("Error reading response stream: ") + strerror(errno));
    if (n == 0) return;
    sink_(std::string_view(piece.data(), static_cast<size_t>(n)));
  }
}

}  // namespace tavimo
