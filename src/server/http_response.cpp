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

std::string_view ReasonPhrase(int code) {
  switch (code) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 426:
      return "Upgrade Required";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown status";
  }
}

std::string ThreeDigits(int code) {
  std::string digits = std::to_string(code);
  if (code >= 0 && digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

void AddHeaderLine(std::string& head, std::string_view name, std::string_view value) {
  head.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

Response::~Response() {
  if (stream_fd_ >= 0) close(stream_fd_);
}

void Response::AddLine(std::string line) {
  lines_bytes_ += static_cast<int64_t>(line.size()) + 1;
  contents_.push_back(std::move(line));
  content_length_ = lines_bytes_;
}

void Response::SetLines(std::vector<std::string> lines) {
  contents_ = std::move(lines);
  lines_bytes_ = 0;
  for (const std::string& line : contents_) lines_bytes_ += static_cast<int64_t>(line.size()) + 1;
  content_length_ = lines_bytes_;
}

void Response::SetContent(std::string_view text) { SetLines(SplitLines(text)); }

std::string Response::Content() const { return JoinLines(contents_); }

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
  std::string head = "HTTP/1.1 " + ThreeDigits(Code) + " ";
  head.append(ReasonPhrase(Code)).append("\r\n");
  AddHeaderLine(head, "Status", std::to_string(Code) + " " + CodeText);
  if (content_length_) AddHeaderLine(head, "Content-Length", std::to_string(*content_length_));
  if (!ContentType.empty()) AddHeaderLine(head, "Content-Type", ContentType);
  for (const auto& [name, value] : custom_headers_) {
    if (!value.empty()) AddHeaderLine(head, name, value);
  }
  head.append("\r\n");
  headers_sent_ = true;
  sink_(head);
}

void Response::SendLines() {
  std::string piece;
  for (const std::string& line : contents_) {
    piece.append(line).push_back('\n');
    if (piece.size() >= kSendPieceSize) {
      sink_(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) sink_(piece);
}

void Response::SendStream() {
  if (file_sink_) {
    file_sink_(stream_fd_);
    return;
  }
  std::string piece(kSendPieceSize, '\0');
  for (;;) {
    ssize_t n = read(stream_fd_, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(std::string("Error reading response stream: ") + strerror(errno));
    if (n == 0) return;
    sink_(std::string_view(piece.data(), static_cast<size_t>(n)));
  }
}

}  // namespace tavimo
