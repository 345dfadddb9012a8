#include "server/http/multipart_decoding.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/text.h"

namespace tavimo {
namespace {

constexpr uint64_t kNotFound = UINT64_MAX;
// Field data is kept in pieces of about this size.
constexpr size_t kTextPieceBytes = 1 << 20;

std::string BoundaryOf(std::string_view content_type) {
  size_t eq = content_type.find('=');
  if (eq == std::string_view::npos) return {};
  std::string_view boundary = content_type.substr(eq + 1);
  if (boundary.starts_with('"')) {
    boundary = boundary.size() >= 2 ? boundary.substr(1, boundary.size() - 2) : std::string_view();
  }
  return std::string(boundary);
}

// What a part's headers give.
struct PartHeaders {
  std::string name;
  std::string file_name;
  std::string content_type;
};

void ApplyHeaderLine(std::string_view line, PartHeaders& headers) {
  std::vector<std::string> words = PartHeaderWords(line);
  for (size_t i = 0; i < words.size(); i += 2) {
    std::string key = AsciiLower(words[i]);
    std::string value = i + 1 < words.size() ? words[i + 1] : std::string();
    if (key == "name") {
      headers.name = value;
    } else if (key == "filename") {
      headers.file_name = value;
    } else if (key == "content-type") {
      headers.content_type = value;
    }
  }
}

PartHeaders HeadersOf(std::string_view head) {
  PartHeaders headers;
  while (!head.empty()) {
    size_t end = head.find("\r\n");
    ApplyHeaderLine(head.substr(0, end), headers);
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 2);
  }
  return headers;
}

// name "=" the first `size` bytes of the pieces, which are let go one by one.
std::string FieldLine(const std::string& name, std::vector<std::string>& pieces, uint64_t size) {
  std::string line = name + "=";
  line.reserve(line.size() + size);
  for (std::string& piece : pieces) {
    line.append(piece, 0, std::min<uint64_t>(piece.size(), size));
    size -= std::min<uint64_t>(piece.size(), size);
    piece = std::string();
  }
  return line;
}

[[noreturn]] void RefuseText(uint64_t limit) {
  throw Failure("Multipart form text larger than " + std::to_string(limit) + " bytes", "HttpError");
}

}  // namespace

MultipartReceiver::MultipartReceiver(std::string_view content_type, std::string spool_folder,
                                     uint64_t text_limit)
    : enabled_(content_type.find('=') != std::string_view::npos),
      spool_folder_(std::move(spool_folder)),
      text_limit_(text_limit) {
  std::string boundary = BoundaryOf(content_type);
  separator_ = "--" + boundary + "\r\n";
  close_ = "--" + boundary + "--";
  // The opening delimiter line is dropped whatever it holds.
  separator_scan_ = given_ = part_start_ = separator_.size();
}

void MultipartReceiver::Append(std::string_view bytes) {
  if (!enabled_ || closed_) return;
  window_.append(bytes);
  Scan(false);
}

uint64_t MultipartReceiver::FindFrom(const std::string& pattern, uint64_t from) const {
  from = std::max(from, window_start_);
  size_t hit = std::string_view(window_).find(pattern, from - window_start_);
  return hit == std::string_view::npos ? kNotFound : window_start_ + hit;
}

// Separators count only where no closing delimiter begins before their end,
// so a separator is taken once the bytes up to its end have been searched
// for the closing delimiter too (or no more bytes come).
void MultipartReceiver::Scan(bool at_end) {
  while (!closed_) {
    const uint64_t end = window_start_ + window_.size();
    const uint64_t close = FindFrom(close_, close_scan_);
    close_scan_ = close != kNotFound
                      ? close
                      : std::max(close_scan_, end + 1 - std::min(end + 1, uint64_t{close_.size()}));
    const uint64_t separator = FindFrom(separator_, separator_scan_);
    if (separator == kNotFound) {
      separator_scan_ =
          std::max(separator_scan_, end + 1 - std::min(end + 1, uint64_t{separator_.size()}));
    }
    const uint64_t separator_end = separator + separator_.size();
    if (separator != kNotFound && (close == kNotFound || close >= separator_end)) {
      if (close == kNotFound && !at_end && separator_end > close_scan_) {
        separator_scan_ = separator;
        Hold(std::min(separator, close_scan_));
        return;
      }
      GiveUpTo(separator);
      EndPart();
      separator_scan_ = given_ = part_start_ = separator_end;
      continue;
    }
    if (close != kNotFound) {
      GiveUpTo(close);
      if (part_start_ < close) EndPart();
      closed_ = true;
      window_ = std::string();
      return;
    }
    Hold(std::min(separator_scan_, close_scan_));
    return;
  }
}

// Gives what is certainly part data to the part and lets go of the bytes
// that no search needs again.
void MultipartReceiver::Hold(uint64_t safe) {
  GiveUpTo(safe);
  uint64_t keep = std::min({given_, close_scan_, separator_scan_});
  if (keep > window_start_) {
    window_.erase(0, keep - window_start_);
    window_start_ = keep;
  }
}

void MultipartReceiver::GiveUpTo(uint64_t end) {
  if (end <= given_) return;
  AddToPart(std::string_view(window_).substr(given_ - window_start_, end - given_));
  given_ = end;
}

void MultipartReceiver::AddToPart(std::string_view bytes) {
  if (!current_.head_done) {
    AddToHead(bytes);
  } else if (current_.in_data) {
    AddData(bytes);
  }
}

// Header lines up to the first empty line (or none when the part begins
// with a line end), looked for only in the first kMaxPartHeadBytes.
void MultipartReceiver::AddToHead(std::string_view bytes) {
  std::string& head = current_.head;
  const size_t before = head.size();
  const size_t room = kMaxPartHeadBytes - before;
  head.append(bytes.substr(0, room));
  size_t blank = head.starts_with("\r\n") ? 0 : head.find("\r\n\r\n", before < 3 ? 0 : before - 3);
  if (blank == std::string::npos) {
    if (head.size() >= kMaxPartHeadBytes) EndHead(head.size(), false);
    return;
  }
  std::string rest = head.substr(blank + (blank == 0 ? 2 : 4));
  EndHead(blank, true);
  AddData(rest);
  if (bytes.size() > room) AddData(bytes.substr(room));
}

// The headers are read from the first `length` bytes of the head; the part
// carries data only when its empty line was found.
void MultipartReceiver::EndHead(size_t length, bool has_data) {
  Part& part = current_;
  PartHeaders headers = HeadersOf(std::string_view(part.head).substr(0, length));
  part.name = std::move(headers.name);
  part.file_name = std::move(headers.file_name);
  part.content_type = std::move(headers.content_type);
  part.head = std::string();
  part.head_done = true;
  part.in_data = has_data;
  HoldText(part.name.size() + part.file_name.size() + part.content_type.size());
  if (has_data && !part.file_name.empty()) part.file = std::make_shared<SpooledBody>(spool_folder_);
}

void MultipartReceiver::HoldText(uint64_t bytes) {
  text_held_ += bytes;
  if (text_held_ > text_limit_) RefuseText(text_limit_);
}

// The last two bytes received are held back from the file, since the part's
// data ends two bytes before its delimiter.
void MultipartReceiver::AddData(std::string_view bytes) {
  Part& part = current_;
  part.data_size += bytes.size();
  if (part.file == nullptr) {
    HoldText(bytes.size());
    if (part.text.empty() || part.text.back().size() + bytes.size() > kTextPieceBytes) {
      part.text.emplace_back();
    }
    part.text.back().append(bytes);
    return;
  }
  if (bytes.size() >= 2) {
    part.file->Append(part.tail);
    part.file->Append(bytes.substr(0, bytes.size() - 2));
    part.tail.assign(bytes.substr(bytes.size() - 2));
    return;
  }
  part.tail.append(bytes);
  if (part.tail.size() > 2) {
    part.file->Append(std::string_view(part.tail).substr(0, 1));
    part.tail.erase(0, 1);
  }
}

// Every part is held until the body ends and then becomes a field line, so
// each counts against the limit too, also one without name or data.
void MultipartReceiver::EndPart() {
  Part& part = current_;
  if (!part.head_done) EndHead(part.head.size(), false);
  HoldText(kHeldBytesPerPart);
  part.tail.clear();
  parts_.push_back(std::move(part));
  current_ = Part();
}

void MultipartReceiver::Finish(NameValueList& fields, std::vector<UploadedFile>& files) {
  if (!enabled_) return;
  if (!closed_) Scan(true);
  if (!closed_) return;
  for (size_t i = parts_.size(); i-- > 0;) {
    Part& part = parts_[i];
    if (part.name.empty()) part.name = "DummyFileItem" + std::to_string(i);
    AddPart(part, fields, files);
  }
  parts_.clear();
}

// A file part whose data is empty or exactly CR LF carries no file.
void MultipartReceiver::AddPart(Part& part, NameValueList& fields,
                                std::vector<UploadedFile>& files) {
  const uint64_t size = part.data_size >= 2 ? part.data_size - 2 : 0;
  if (part.file_name.empty()) {
    fields.Add(FieldLine(part.name, part.text, size));
    return;
  }
  fields.Add(part.name + "=" + part.file_name);
  if (part.file == nullptr || size == 0) return;
  if (size == 2 && part.file->Error() == 0 && part.file->Read(0, 2) == "\r\n") return;
  UploadedFile file;
  file.FieldName = part.name;
  file.FileName = part.file_name;
  file.ContentType = part.content_type;
  file.Size = size;
  file.source = std::move(part.file);
  files.push_back(std::move(file));
}

void DecodeMultipart(std::string_view content_type, std::string_view body, NameValueList& fields,
                     std::vector<UploadedFile>& files) {
  MultipartReceiver receiver(content_type, TemporaryFolder(), UINT64_MAX);
  receiver.Append(body);
  receiver.Finish(fields, files);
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

}  // namespace tavimo
