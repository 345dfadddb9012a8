#include "engine/csv_file.h"

#include <algorithm>
#include <utility>

#include "engine/utf8_scan.h"

namespace tavimo {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

bool IsHighSurrogate(std::string_view unit, bool big_endian) {
  auto hi = static_cast<unsigned char>(unit[big_endian ? 0 : 1]);
  return hi >= 0xD8 && hi < 0xDC;
}

}  // namespace

CsvFileLineReader::CsvFileLineReader(FileBytesReader read, uint64_t size, uint64_t piece_size)
    : read_(std::move(read)), size_(size), piece_size_(std::max<uint64_t>(piece_size, 4)) {}

uint64_t CsvFileLineReader::TextBound() const {
  // Two bytes of UTF-16 become at most three of UTF-8; the last line may
  // gain its LF.
  return size_ + size_ / 2 + 4;
}

bool CsvFileLineReader::Next(std::string& line) {
  for (;;) {
    size_t end = decoded_.find_first_of("\r\n", std::max(decoded_pos_, scanned_));
    if (end == std::string::npos) {
      // A long line is searched only in what each piece adds to it.
      scanned_ = decoded_.size();
      if (Refill()) continue;
      end = decoded_.size();
      if (end == decoded_pos_) return false;
    }
    // Every CR and LF ends a line; the empty line between CR and LF is dropped
    // with all other empty lines.
    line.assign(decoded_, decoded_pos_, end - decoded_pos_);
    decoded_pos_ = std::min(end + 1, decoded_.size());
    if (!line.empty()) return true;
  }
}

bool CsvFileLineReader::Refill() {
  if (offset_ >= size_ && carry_.empty()) return false;
  decoded_.erase(0, decoded_pos_);
  scanned_ = scanned_ > decoded_pos_ ? scanned_ - decoded_pos_ : 0;
  decoded_pos_ = 0;
  std::string bytes = offset_ < size_ ? read_(offset_, piece_size_) : std::string();
  offset_ += bytes.size();
  // A file that ends early ends here.
  bool at_end = bytes.empty() || offset_ >= size_;
  if (bytes.empty()) offset_ = size_;
  Decode(std::move(bytes), at_end);
  return true;
}

// The byte-order mark is looked for in the first piece, which holds at least
// three bytes unless the file is shorter.
void CsvFileLineReader::Decode(std::string bytes, bool at_end) {
  std::string_view piece = bytes;
  if (!started_) {
    started_ = true;
    if (piece.starts_with(kUtf8Mark)) {
      piece.remove_prefix(kUtf8Mark.size());
    } else if (piece.starts_with(kUtf16LeMark) || piece.starts_with(kUtf16BeMark)) {
      encoding_ = piece.starts_with(kUtf16LeMark) ? Encoding::kUtf16Le : Encoding::kUtf16Be;
      piece.remove_prefix(2);
    }
  }
  if (encoding_ == Encoding::kBytes) {
    decoded_.append(piece);
    return;
  }
  // Pieces are decoded whole units at a time, and never between a high
  // surrogate and the unit after it, so that they decode as the whole would.
  bool big_endian = encoding_ == Encoding::kUtf16Be;
  carry_.append(piece);
  size_t cut = at_end ? carry_.size() : carry_.size() / 2 * 2;
  if (!at_end && cut >= 2 &&
      IsHighSurrogate(std::string_view(carry_).substr(cut - 2), big_endian)) {
    cut -= 2;
  }
  decoded_.append(Utf16ToUtf8(std::string_view(carry_).substr(0, cut), big_endian));
  carry_.erase(0, cut);
}

void AppendCsvFileLines(CsvFileLineReader& lines, std::string& text) {
  std::string line;
  while (lines.Next(line)) {
    text.append(line);
    text.push_back('\n');
  }
}

std::string CsvFileLines(std::string_view bytes) {
  CsvFileLineReader lines(
      [bytes](uint64_t offset, uint64_t length) {
        return std::string(bytes.substr(offset, length));
      },
      bytes.size());
  std::string text;
  AppendCsvFileLines(lines, text);
  return text;
}

CsvFileLineReader CsvUploadLines(const UploadedFile& file) {
  return CsvFileLineReader(
      [&file](uint64_t offset, uint64_t length) { return file.Read(offset, length); }, file.Size);
}

size_t ReadCsvFile(NameValueList& fields, const UploadedFile& file) {
  const int found = fields.IndexOfName(kCsvField);
  std::string line = found >= 0 ? std::string(fields.NameAt(found)) : std::string(kCsvField);
  line.push_back('=');
  CsvFileLineReader lines = CsvUploadLines(file);
  // Room for the longest text the file can give, so that the line never
  // moves while it grows; pages it leaves unused are never touched.
  line.reserve(line.size() + lines.TextBound());
  AppendCsvFileLines(lines, line);
  if (found < 0) {
    fields.Add(std::move(line));
    return fields.Count() - 1;
  }
  fields.SetLine(found, std::move(line));
  return found;
}

bool HoldsLines(std::string_view text, CsvFileLineReader lines) {
  std::string line;
  while (lines.Next(line)) {
    if (!text.starts_with(line) || text.size() == line.size() || text[line.size()] != '\n') {
      return false;
    }
    text.remove_prefix(line.size() + 1);
  }
  return text.empty();
}

}  // namespace tavimo
