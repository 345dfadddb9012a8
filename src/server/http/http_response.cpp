#include "server/http/http_response.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/failure.h"
#include "platform/text.h"

namespace tavimo {
namespace {

// Bodies up to this size go out in one piece with the head; larger ones, and
// file streams, in pieces of about this size.
constexpr size_t kOnePieceBody = 64 * 1024;

struct StatusPhrase {
  int code;
  std::string_view phrase;
};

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

std::string ThreeDigits(int code) {
  std::string digits = std::to_string(code);
  if (code >= 0 && digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

void AddHeaderLine(std::string& head, std::string_view name, std::string_view value) {
  head.append(name).append(": ").append(value).append("\r\n");
}

// CR LF and CR become LF, and a text that does not end with a line break
// gets one: the text that the lines cut from `text` are sent as.
void NormaliseLineEnds(std::string& text) {
  size_t cr = text.find('\r');
  if (cr != std::string::npos) {
    size_t out = cr;
    for (size_t in = cr; in < text.size(); ++in) {
      char c = text[in];
      if (c == '\r') {
        c = '\n';
        if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
      }
      text[out++] = c;
    }
    text.resize(out);
  }
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
}

// Appends to `bytes` what `fd` holds from its position on, at most `limit`
// bytes; true when the stream's end came within them. Streams are regular
// files, where a read that gives fewer bytes than asked for has met the end.
bool ReadFileInto(int fd, size_t limit, std::string& bytes) {
  const size_t start = bytes.size();
  bytes.resize(start + limit);
  size_t got = 0;
  bool at_end = false;
  while (got < limit) {
    size_t asked = limit - got;
    ssize_t n = read(fd, bytes.data() + start + got, asked);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.resize(start + got);
      throw Failure(std::string("Error reading response stream: ") + strerror(errno));
    }
    got += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < asked) {
      at_end = true;
      break;
    }
  }
  bytes.resize(start + got);
  return at_end;
}

}  // namespace

Response::~Response() {
  if (stream_fd_ >= 0) close(stream_fd_);
}

void Response::AddLine(std::string line) {
  body_.append(line).push_back('\n');
  content_length_ = static_cast<int64_t>(body_.size());
}

void Response::SetLines(std::vector<std::string> lines) {
  body_ = JoinLines(lines);
  content_length_ = static_cast<int64_t>(body_.size());
}

void Response::SetContent(std::string text) {
  body_ = std::move(text);
  NormaliseLineEnds(body_);
  content_length_ = static_cast<int64_t>(body_.size());
}

std::vector<std::string> Response::Contents() const {
  std::vector<std::string> lines;
  for (size_t start = 0; start < body_.size();) {
    size_t end = body_.find('\n', start);
    lines.push_back(body_.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void Response::SetContentStream(int fd, int64_t size) {
  if (stream_fd_ >= 0) close(stream_fd_);
  stream_fd_ = fd;
  content_length_ = size;
}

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
  if (content_sent_) throw Failure("HTTP Response content was already sent", "HttpError");
  std::string head = headers_sent_ ? std::string() : Head();
  headers_sent_ = true;
  // Counted as sent from the first byte on: a body cut off by a failing
  // client cannot be sent again.
  content_sent_ = true;
  if (HasContentStream()) {
    SendStream(std::move(head));
  } else {
    SendLines(std::move(head));
  }
}

std::string Response::Head() const {
  std::string head = "HTTP/1.1 " + ThreeDigits(Code) + " ";
  head.append(ReasonPhrase(Code)).append("\r\n");
  AddHeaderLine(head, "Status", std::to_string(Code) + " " + CodeText);
  if (content_length_) AddHeaderLine(head, "Content-Length", std::to_string(*content_length_));
  if (!ContentType.empty()) AddHeaderLine(head, "Content-Type", ContentType);
  for (const auto& [name, value] : custom_headers_) {
    if (!value.empty()) AddHeaderLine(head, name, value);
  }
  head.append("\r\n");
  return head;
}

void Response::SendLines(std::string head) {
  if (body_.size() <= kOnePieceBody) {
    head.append(body_);
    if (!head.empty()) sink_(head);
    return;
  }
  if (!head.empty()) sink_(head);
  sink_(body_);
}

// A small file is read and goes out with the head; the rest of a larger one
// goes to the file sink, or is read and passed on in pieces without one.
void Response::SendStream(std::string head) {
  // One byte more than the stream's size: the read that comes short tells
  // that the end has come, without a read of its own.
  size_t first = kOnePieceBody;
  if (content_length_ && *content_length_ >= 0) {
    first = std::min<size_t>(first, static_cast<size_t>(*content_length_) + 1);
  }
  bool at_end = ReadFileInto(stream_fd_, first, head);
  if (!head.empty()) sink_(head);
  if (at_end) return;
  if (file_sink_) {
    file_sink_(stream_fd_);
    return;
  }
  for (bool last = false; !last;) {
    std::string piece;
    last = ReadFileInto(stream_fd_, kOnePieceBody, piece);
    if (!piece.empty()) sink_(piece);
  }
}

}  // namespace tavimo
