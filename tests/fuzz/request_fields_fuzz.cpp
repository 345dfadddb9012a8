// Turning a request target, a content type and a body into the fields and
// uploaded files that handlers see: query and form decoding, and multipart
// framing. Multipart bodies are decoded while they arrive, so the body is
// fed whole and in small pieces, and both must agree with a plain reading of
// the whole body in memory that follows the framing rules step by step. Form
// bodies too are decoded while they arrive: they, whole and in pieces, and
// query texts must give the lines of a plain decoding of the whole text that
// follows the decoding rules character by character.
#include <algorithm>
#include <memory>

#include "fuzz/fuzz_input.h"
#include "server/http/form_decoding.h"
#include "server/http/multipart_decoding.h"
#include "server/http/request_fields.h"

using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

namespace {

struct Decoded {
  tavimo::NameValueList fields;
  std::vector<std::string> files;  // file name and content of each file
};

// The framing rules on the whole body at once: cut before the first closing
// delimiter, drop the opening line, split at every separator, a part's head
// up to its first empty line within its first kMaxPartHeadBytes, its data
// the rest without the last two bytes; parts from the last to the first,
// and of the files only the first so met.
Decoded ReadWhole(std::string_view content_type, std::string_view body) {
  Decoded decoded;
  size_t eq = content_type.find('=');
  if (eq == std::string_view::npos) return decoded;
  std::string_view boundary = content_type.substr(eq + 1);
  if (boundary.starts_with('"')) {
    boundary = boundary.size() >= 2 ? boundary.substr(1, boundary.size() - 2) : std::string_view();
  }
  std::string separator = "--" + std::string(boundary) + "\r\n";
  size_t close = body.find("--" + std::string(boundary) + "--");
  if (close == std::string_view::npos) return decoded;
  std::vector<std::string_view> parts;
  for (size_t pos = separator.size(); pos < close;) {
    size_t hit = body.substr(0, close).find(separator, pos);
    size_t end = hit == std::string_view::npos ? close : hit;
    parts.push_back(body.substr(pos, end - pos));
    pos = hit == std::string_view::npos ? close : hit + separator.size();
  }
  for (size_t i = parts.size(); i-- > 0;) {
    std::string_view part = parts[i];
    std::string_view head = part.substr(0, tavimo::kMaxPartHeadBytes);
    size_t blank = head.starts_with("\r\n") ? 0 : head.find("\r\n\r\n");
    std::string_view data;
    if (blank != std::string_view::npos) {
      data = part.substr(blank + (blank == 0 ? 2 : 4));
      data = data.substr(0, data.size() >= 2 ? data.size() - 2 : 0);
      head = head.substr(0, blank);
    }
    std::string name, file_name;
    while (!head.empty()) {
      size_t end = head.find("\r\n");
      std::vector<std::string> words = tavimo::PartHeaderWords(head.substr(0, end));
      for (size_t w = 0; w < words.size(); w += 2) {
        std::string key = words[w];
        std::transform(key.begin(), key.end(), key.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        std::string value = w + 1 < words.size() ? words[w + 1] : std::string();
        if (key == "name") name = value;
        if (key == "filename") file_name = value;
      }
      if (end == std::string_view::npos) break;
      head.remove_prefix(end + 2);
    }
    if (name.empty()) name = "DummyFileItem" + std::to_string(i);
    if (file_name.empty()) {
      decoded.fields.Add(name + "=" + std::string(data));
      continue;
    }
    decoded.fields.Add(name + "=" + file_name);
    if (!data.empty() && data != "\r\n" && decoded.files.empty())
      decoded.files.push_back(file_name + ":" + std::string(data));
  }
  return decoded;
}

Decoded Receive(const std::string& content_type, std::string_view body, size_t piece) {
  tavimo::MultipartReceiver receiver(content_type, tavimo::TemporaryFolder(), UINT64_MAX);
  for (size_t at = 0; at < body.size(); at += piece) receiver.Append(body.substr(at, piece));
  Decoded decoded;
  std::vector<tavimo::UploadedFile> files;
  receiver.Finish(decoded.fields, files);
  for (const tavimo::UploadedFile& file : files) {
    Require(file.Size > 0 && file.source->Size() == file.Size, "file content of its size");
    decoded.files.push_back(file.FileName + ":" + file.ReadAll());
  }
  return decoded;
}

void CheckMultipartAgrees(const std::string& content_type, const std::string& body) {
  Decoded whole = ReadWhole(content_type, body);
  for (size_t piece : {body.size() + 1, size_t{1}, size_t{3}, size_t{64}}) {
    Decoded received = Receive(content_type, body, piece);
    Require(received.fields.Lines() == whole.fields.Lines(), "same fields, whatever the pieces");
    Require(received.files == whole.files, "same files, whatever the pieces");
  }
}

std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One piece decoded by the rule, into a text of its own: "+" a blank, "%%"
// a "%", "%" and two hexadecimal digits the byte they give, any other "%"
// one blank in place of itself and of the (up to two) characters after it.
std::string PlainDecode(std::string_view piece) {
  std::string out;
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '+') {
      out += ' ';
    } else if (piece[i] != '%') {
      out += piece[i];
    } else if (i + 1 < piece.size() && piece[i + 1] == '%') {
      out += '%';
      i += 1;
    } else if (i + 2 < piece.size() && HexDigit(piece[i + 1]) >= 0 && HexDigit(piece[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(piece[i + 1]) * 16 + HexDigit(piece[i + 2]));
      i += 2;
    } else {
      out += ' ';
      i += std::min<size_t>(2, piece.size() - 1 - i);
    }
  }
  return out;
}

// Form decoding of a whole text at once, as the rule gives it: cut at every
// "&", empty pieces skipped, each other piece decoded as a whole into one
// line.
std::vector<std::string> PlainFormLines(std::string_view text) {
  std::vector<std::string> lines;
  for (;;) {
    size_t amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    if (!piece.empty()) lines.push_back(PlainDecode(piece));
    if (amp == std::string_view::npos) return lines;
    text.remove_prefix(amp + 1);
  }
}

// A form body decoded while it arrives, whatever pieces it arrives in, gives
// the lines of the plain decoding of the whole body.
void CheckFormAgrees(std::string_view body) {
  const std::vector<std::string> plain = PlainFormLines(body);
  tavimo::NameValueList whole;
  tavimo::DecodeFormFields(body, whole);
  Require(whole.Lines() == plain, "form fields as the rule decodes them");
  for (size_t piece : {size_t{1}, size_t{3}, size_t{64}}) {
    tavimo::FormReceiver receiver(UINT64_MAX);
    for (size_t at = 0; at < body.size(); at += piece) receiver.Append(body.substr(at, piece));
    tavimo::NameValueList received;
    receiver.Finish(received);
    Require(received.Lines() == plain, "same form fields, whatever the pieces");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 3);
  const std::string& url = pieces[0];
  const std::string& content_type = pieces[1];
  const std::string& body = pieces[2];

  tavimo::RequestHead head;
  head.Method = "POST";
  head.URL = url;
  head.Headers = {{"Content-Type", content_type}};
  head.BodyLength = body.size();
  tavimo::Request request = tavimo::BuildRequest(head, body, "127.0.0.1");

  size_t question = url.find('?');
  Require(request.Path == url.substr(0, question), "path is the target up to \"?\"");
  Require(question != std::string::npos || request.QueryText.empty(), "no query without \"?\"");
  Require(request.QueryFields.Lines() == PlainFormLines(request.QueryText),
          "query fields as the rule decodes them");
  for (const tavimo::UploadedFile& file : request.Files) {
    Require(file.Size > 0 && file.Size <= body.size(), "file inside the body");
  }
  Require(request.Files.size() <= request.ContentFields.Count(), "every file has its field");

  if (UpperCase(content_type).find("MULTIPART/FORM-DATA") == std::string::npos &&
      UpperCase(content_type).find("APPLICATION/X-WWW-FORM-URLENCODED") != std::string::npos) {
    Require(request.ContentFields.Lines() == PlainFormLines(body),
            "a form body's fields as the rule decodes them");
  }
  Require(tavimo::FormDecode(body).size() <= body.size(), "decoding never grows a piece");
  CheckFormAgrees(body);
  CheckMultipartAgrees(content_type, body);
  return 0;
}
