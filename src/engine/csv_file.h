// Reading an uploaded CSV file into the text of the form field "CSV列".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/name_value_list.h"
#include "server/http/http_request.h"

namespace tavimo {

// The form field that an uploaded CSV file's lines go to.
inline constexpr std::string_view kCsvField = "CSV列";

// The bytes of a file from `offset`, at most `length` of them; fewer only at
// its end. Raises whatever reading the file raises.
using FileBytesReader = std::function<std::string(uint64_t offset, uint64_t length)>;

// The lines of a file's text, one at a time, read in pieces so that only one
// line and one piece are held at once. The text is the file's bytes with a
// UTF-8 byte-order mark dropped and UTF-16 with a byte-order mark (either
// byte order) converted to UTF-8 (unpaired surrogates and an odd last byte
// become U+FFFD); any other bytes are taken unchanged. Lines are cut at
// CR LF, CR or LF; empty lines are left out, lines of blanks stay.
class CsvFileLineReader {
 public:
  static constexpr uint64_t kPieceSize = 64 * 1024;

  // `piece_size` (at least 4) is how many bytes each read asks for.
  CsvFileLineReader(FileBytesReader read, uint64_t size, uint64_t piece_size = kPieceSize);

  // The next line, without its line break; false when none is left.
  // Raises what the reader raises.
  bool Next(std::string& line);

  // The most bytes the whole text of the lines, each followed by LF, can take.
  uint64_t TextBound() const;

 private:
  enum class Encoding { kBytes, kUtf16Le, kUtf16Be };
  // Decodes the next piece of the file onto decoded_; false at the end.
  bool Refill();
  void Decode(std::string bytes, bool at_end);

  FileBytesReader read_;
  uint64_t size_;
  uint64_t piece_size_;
  uint64_t offset_ = 0;
  bool started_ = false;
  Encoding encoding_ = Encoding::kBytes;
  std::string carry_;    // UTF-16 bytes held back for the next piece
  std::string decoded_;  // text not yet cut into lines, from decoded_pos_
  size_t decoded_pos_ = 0;
  size_t scanned_ = 0;  // decoded_ holds no line end before this position
};

// The lines of the file's text as CsvFileLineReader reads them, each
// followed by LF. Never fails.
std::string CsvFileLines(std::string_view bytes);

// Appends every line of `lines` followed by LF to `text`.
void AppendCsvFileLines(CsvFileLineReader& lines, std::string& text);

// The lines of the uploaded `file`, read as they are needed; the reader
// refers to `file`, which must outlive it.
CsvFileLineReader CsvUploadLines(const UploadedFile& file);

// Sets the field "CSV列" to the lines of the uploaded CSV file, built once in
// the field's own line; returns the field's index.
size_t ReadCsvFile(NameValueList& fields, const UploadedFile& file);

// True when `text` is exactly the lines of `lines`, each followed by LF.
bool HoldsLines(std::string_view text, CsvFileLineReader lines);

}  // namespace tavimo
