#include "server/http/multipart_decoding.h"

#include <algorithm>
#include <utility>

#include "platform/failure.h"
#include "platform/text.h"

namespace tavimo {
namespace {

constexpr uint64_t kNotFound = UINT64_MAX;
// Data bytes of a file part held before it is known to carry a file: with
// more, its data is neither empty nor exactly CR LF.
constexpr size_t kUndecidedFileBytes = 4;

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

}  // namespace

MultipartReceiver::MultipartReceiver(std::string_view content_type, std::string spool_folder,
                                     uint64_t text_limit)
    : enabled_(content_type.find('=') != std::string_view::npos),
      spool_folder_(std::move(spool_folder)),
      text_(text_limit, "Multipart form text") {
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
      std::string().swap(window_);  // assigning an empty string would keep its block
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

// Bytes of a part without an empty line in its first kMaxPartHeadBytes are
// header bytes too, though none is kept.
void MultipartReceiver::AddToPart(std::string_view bytes) {
  if (!current_.head_done) {
    AddToHead(bytes);
  } else if (current_.in_data) {
    AddData(bytes);
  } else {
    text_.Hold(bytes.size());
  }
}

// Header lines up to the first empty line (or none when the part begins
// with a line end), looked for only in the first kMaxPartHeadBytes; every
// header byte counts, the empty line's too.
void MultipartReceiver::AddToHead(std::string_view bytes) {
  std::string& head = current_.head;
  const size_t before = head.size();
  const size_t room = kMaxPartHeadBytes - before;
  head.append(bytes.substr(0, room));
  size_t blank = head.starts_with("\r\n") ? 0 : head.find("\r\n\r\n", before < 3 ? 0 : before - 3);
  if (blank == std::string::npos) {
    text_.Hold(bytes.size());
    if (head.size() >= kMaxPartHeadBytes) EndHead(head.size(), false);
    return;
  }
  const size_t data_start = blank + (blank == 0 ? 2 : 4);
  text_.Hold(data_start - before);
  std::string rest = head.substr(data_start);
  EndHead(blank, true);
  AddData(rest);
  if (bytes.size() > room) AddData(bytes.substr(room));
}

// The headers are read from the first `length` bytes of the head; the part
// carries data only when its empty line was found. A part without a name
// takes "DummyFileItem" and its position in the body.
void MultipartReceiver::EndHead(size_t length, bool has_data) {
  Part& part = current_;
  PartHeaders headers = HeadersOf(std::string_view(part.head).substr(0, length));
  std::string().swap(part.head);  // assigning an empty string would keep its block
  part.name = headers.name.empty() ? "DummyFileItem" + std::to_string(lines_.size())
                                   : std::move(headers.name);
  part.file_name = std::move(headers.file_name);
  part.content_type = std::move(headers.content_type);
  part.line = part.name + "=" + part.file_name;
  part.head_done = true;
  part.in_data = has_data;
}

void MultipartReceiver::AddData(std::string_view bytes) {
  Part& part = current_;
  part.data_size += bytes.size();
  if (part.file_name.empty()) {
    text_.Append(part.line, bytes);
  } else {
    AddFileData(bytes);
  }
}

// The last two bytes received are held back from the file, since the part's
// data ends two bytes before its delimiter.
void MultipartReceiver::AddFileData(std::string_view bytes) {
  Part& part = current_;
  if (part.file == nullptr) {
    const size_t undecided = std::min(bytes.size(), kUndecidedFileBytes - part.tail.size());
    part.tail.append(bytes.substr(0, undecided));
    bytes.remove_prefix(undecided);
    if (bytes.empty()) return;
    StartFile();
  }
  if (bytes.size() >= 2) {
    part.file->Append(part.tail);
    part.file->Append(bytes.substr(0, bytes.size() - 2));
    part.tail.assign(bytes.substr(bytes.size() - 2));
    return;
  }
  part.tail.append(bytes);
  if (part.tail.size() > 2) {
    part.file->Append(std::string_view(part.tail).substr(0, part.tail.size() - 2));
    part.tail.erase(0, part.tail.size() - 2);
  }
}

// The file of an earlier part is closed before the next one is made, so the
// request never holds more than one.
void MultipartReceiver::StartFile() {
  file_.reset();
  current_.file = std::make_shared<SpooledBody>(spool_folder_);
}

// Every part becomes a field line, held until the body ends, so each counts
// against the limit too, also one without name or data.
void MultipartReceiver::EndPart() {
  Part& part = current_;
  if (!part.head_done) EndHead(part.head.size(), false);
  text_.Hold(kHeldBytesPerPart);
  const uint64_t size = part.data_size >= 2 ? part.data_size - 2 : 0;
  if (part.file_name.empty()) {
    part.line.resize(part.line.size() - (part.data_size - size));
  } else if (part.in_data) {
    KeepFile(part, size);
  }
  lines_.push_back(std::move(part.line));
  // Exchanged rather than assigned: assigning would keep the blocks of the
  // part's strings.
  std::exchange(current_, Part());
}

// A file part whose data is empty or exactly CR LF carries no file, and the
// file before it stays.
void MultipartReceiver::KeepFile(Part& part, uint64_t size) {
  if (part.file == nullptr) {
    const std::string_view data = std::string_view(part.tail).substr(0, size);
    if (data.empty() || data == "\r\n") return;
    StartFile();
    part.file->Append(data);
  }
  UploadedFile file;
  file.FieldName = std::move(part.name);
  file.FileName = std::move(part.file_name);
  file.ContentType = std::move(part.content_type);
  file.Size = size;
  file.source = std::move(part.file);
  file_ = std::move(file);
}

void MultipartReceiver::Finish(NameValueList& fields, std::vector<UploadedFile>& files) {
  if (!enabled_) return;
  if (!closed_) Scan(true);
  if (!closed_) return;
  for (size_t i = lines_.size(); i-- > 0;) fields.Add(std::move(lines_[i]));
  std::vector<std::string>().swap(lines_);
  if (file_) files.push_back(std::move(*file_));
  file_.reset();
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
