// The response of one request. Handlers fill it; the service frames and
// sends it once (SendContent). The body is either a list of lines, each sent
// followed by LF, or a file stream. The lines are kept as the text they are
// sent as.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavimo {

// Where a response's bytes go: the connection's socket, or a test's buffer.
// Raises Failure when the bytes cannot be written.
using ResponseSink = std::function<void(std::string_view bytes)>;
// Sends the open file `fd` from its current position to its end, for sinks
// that can hand a file to the socket directly. Raises Failure like the sink.
using ResponseFileSink = std::function<void(int fd)>;

class Response {
 public:
  explicit Response(ResponseSink sink) : sink_(std::move(sink)) {}
  ~Response();
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;

  int Code = 200;
  std::string CodeText = "OK";
  std::string ContentType = "text/html";

  // The body cut at its LFs.
  std::vector<std::string> Contents() const;
  // Adding or replacing lines sets ContentLength to the sum of each line's
  // byte length plus 1.
  void AddLine(std::string line);
  void SetLines(std::vector<std::string> lines);
  // Replaces the lines by `text` cut at CR LF, CR or LF.
  void SetContent(std::string text);
  // The lines joined with LF after every line.
  const std::string& Content() const { return body_; }

  // Makes the open regular file `fd` (owned from now on, closed with the
  // response) the body, from its current position to its end, where a read
  // that comes short counts as the end; ContentLength := `size`.
  void SetContentStream(int fd, int64_t size);
  bool HasContentStream() const { return stream_fd_ >= 0; }

  void SetContentLength(int64_t length) { content_length_ = length; }
  std::optional<int64_t> ContentLength() const { return content_length_; }

  // Sent in insertion order; setting a name again replaces its value in
  // place; a header whose value is empty is left out when sending.
  void SetCustomHeader(std::string_view name, std::string_view value);
  const std::vector<std::pair<std::string, std::string>>& CustomHeaders() const {
    return custom_headers_;
  }

  // Lets stream bodies go out through `file_sink` instead of being read and
  // passed to the sink in pieces.
  void SetFileSink(ResponseFileSink file_sink) { file_sink_ = std::move(file_sink); }

  // Sends the status line and headers (unless sent), then the body.
  // Raises Failure("HTTP Response content was already sent") when the body
  // has gone out already.
  void SendContent();
  bool HeadersSent() const { return headers_sent_; }
  bool ContentSent() const { return content_sent_; }

 private:
  std::string Head() const;
  // Sends `head` followed by the body; small bodies go out in one piece
  // with it.
  void SendLines(std::string head);
  void SendStream(std::string head);

  ResponseSink sink_;
  ResponseFileSink file_sink_;
  std::string body_;  // every line followed by LF
  int stream_fd_ = -1;
  std::optional<int64_t> content_length_;
  std::vector<std::pair<std::string, std::string>> custom_headers_;
  bool headers_sent_ = false;
  bool content_sent_ = false;
};

}  // namespace tavimo
