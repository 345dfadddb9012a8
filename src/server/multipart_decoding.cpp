/*
 * Decodes a multipart body in three steps: SplitParts finds each part's byte range between the
 * delimiters, ReadPart reads the range's headers and narrows it to the data, and AddPart adds a
 * field line and, for a part carrying a file, an UploadedFile that shares the body and records the
 * data's offset, so file bytes are never read here.
 */
#include "server/multipart_decoding.h"

#include <cstdint>

#include "platform/text.h"

namespace tavimo {
namespace {

// Half-open range [begin, end); Size is 0 when end does not exceed begin.
struct Range {
  uint64_t begin = 0;
  uint64_t end = 0;
  uint64_t Size() const { return end > begin ? end - begin : 0; }
};

struct Part {
  std::string name;
  std::string file_name;
  std::string content_type;
  Range data;
};

// The text after the first '=', with its first and last characters dropped when it starts with a
// quote: boundary="ab" gives ab.
std::string BoundaryOf(std::string_view content_type) {
  size_t eq = content_type.find('=');
  if (eq == std::string_view::npos) return {};
  std::string_view boundary = content_type.substr(eq + 1);
  if (boundary.starts_with('"')) {
    boundary = boundary.size() >= 2 ? boundary.substr(1, boundary.size() - 2) : std::string_view();
  }
  return std::string(boundary);
}

// The parts between the opening delimiter line and the closing delimiter.
std::vector<Range> SplitParts(const SpooledBody& body, const std::string& boundary) {
  // Parts end where the first closing delimiter starts; the first part begins right after an
  // opening line assumed at offset 0, which is offset 5 for boundary X.
  uint64_t close = body.Find("--" + boundary + "--", 0, body.Size());
  if (close == SpooledBody::kNotFound) return {};
  std::string separator = "--" + boundary + "\r\n";
  std::vector<Range> parts;
  for (uint64_t pos = separator.size(); pos < close;) {
    uint64_t hit = body.Find(separator, pos, close);
    uint64_t end = hit == SpooledBody::kNotFound ? close : hit;
    parts.push_back({pos, end});
    pos = hit == SpooledBody::kNotFound ? close : hit + separator.size();
  }
  return parts;
}

void ApplyHeaderLine(std::string_view line, Part& part) {
  std::vector<std::string> words = PartHeaderWords(line);
  // Words pair as key and value: `Content-Disposition: form-data; name="a"` gives
  // (Content-Disposition, form-data) and (name, a); a last key standing alone gets the empty
  // value.
  for (size_t i = 0; i < words.size(); i += 2) {
    std::string key = AsciiLower(words[i]);
    std::string value = i + 1 < words.size() ? words[i + 1] : std::string();
    if (key == "name") {
      part.name = value;
    } else if (key == "filename") {
      part.file_name = value;
    } else if (key == "content-type") {
      part.content_type = value;
    }
  }
}

void ApplyHeaders(std::string_view head, Part& part) {
  while (!head.empty()) {
    size_t end = head.find("\r\n");
    ApplyHeaderLine(head.substr(0, end), part);
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 2);
  }
}

// Header lines up to the first empty line, then the data without its last
// two characters (the line end before the next delimiter).
Part ReadPart(const SpooledBody& body, Range range) {
  Part part;
  uint64_t head_end = std::min<uint64_t>(range.end, range.begin + kMaxPartHeadBytes);
  std::string head = body.Read(range.begin, head_end - range.begin);
  size_t blank_line = head.starts_with("\r\n") ? 0 : head.find("\r\n\r\n");
  if (blank_line == std::string::npos) {
    ApplyHeaders(head, part);
    return part;
  }
  ApplyHeaders(std::string_view(head).substr(0, blank_line), part);
  // Data starts 2 bytes in when the part has no headers, else after the 4-byte empty line, and
  // ends before the line end that precedes the next delimiter: range {10, 40} with the empty line
  // at 20 gives {34, 38}.
  uint64_t data_begin = range.begin + blank_line + (blank_line == 0 ? 2 : 4);
  part.data = {data_begin, range.end >= data_begin + 2 ? range.end - 2 : data_begin};
  return part;
}

bool CarriesFile(const SpooledBody& body, const Part& part) {
  // Data that is empty or exactly a line end counts as no file chosen.
  if (part.data.Size() == 0) return false;
  return !(part.data.Size() == 2 && body.Read(part.data.begin, 2) == "\r\n");
}

void AddPart(const std::shared_ptr<const SpooledBody>& body, Part part, NameValueList& fields,
             std::vector<UploadedFile>& files) {
  if (part.file_name.empty()) {
    fields.Add(part.name + "=" + body->Read(part.data.begin, part.data.Size()));
    return;
  }
  fields.Add(part.name + "=" + part.file_name);
  if (!CarriesFile(*body, part)) return;
  UploadedFile file;
  file.FieldName = part.name;
  file.FileName = part.file_name;
  file.ContentType = part.content_type;
  file.Size = part.data.Size();
  file.source = body;
  file.offset = part.data.begin;
  files.push_back(std::move(file));
}

}  // namespace

std::string PartDelimiter(std::string_view content_type) {
  if (content_type.find('=') == std::string_view::npos) return {};
  return "--" + BoundaryOf(content_type);
}

std::vector<std::string> PartHeaderWords(std::string_view line) {
  std::vector<std::string> words(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      words.back().push_back(c);
    } else if (c == ':' || c == ';' || c == '=') {
      words.emplace_back();
    } else if (static_cast<unsigned char>(c) > ' ') {
      words.back().push_back(c);
    }
  }
  return words;
}

void DecodeMultipart(std::string_view content_type, const std::shared_ptr<const SpooledBody>& body,
                     NameValueList& fields, std::vector<UploadedFile>& files) {
  if (content_type.find('=') == std::string_view::npos) return;
  std::vector<Range> ranges = SplitParts(*body, BoundaryOf(content_type));
  for (size_t i = ranges.size(); i-- > 0;) {
    Part part = ReadPart(*body, ranges[i]);
    // The index counts from the first part in the body, so an unnamed third part becomes
    // DummyFileItem2.
    if (part.name.empty()) part.name = "DummyFileItem" + std::to_string(i);
    AddPart(body, std::move(part), fields, files);
  }
}

}  // namespace tavimo
