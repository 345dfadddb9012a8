// Fuzz entry of the CSV row splitting and the reading of uploaded CSV files:
// both take outside bytes. Checks that a split never invents text: every
// cell is made of the row's own characters, so the cells together are never
// longer than the row; and that a file read in small pieces gives the lines
// of the whole text cut at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/csv_file.h"
#include "engine/csv_rows.h"
#include "engine/utf8_scan.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const std::string& cell : tavimo::SplitCsvRow(bytes)) {
    if (cell.empty()) std::abort();
    total += cell.size();
  }
  if (total > bytes.size()) std::abort();
  tavimo::CsvRowKey(bytes);
  std::string whole;
  for (const std::string& line : tavimo::SplitLines(tavimo::TextFromFileBytes(bytes))) {
    if (!line.empty()) whole.append(line).push_back('\n');
  }
  if (tavimo::CsvFileLines(bytes) != whole) std::abort();
  const uint64_t piece = 4 + (size == 0 ? 0 : data[0] % 13);
  tavimo::CsvFileLineReader lines(
      [bytes](uint64_t offset, uint64_t length) {
        return std::string(bytes.substr(offset, length));
      },
      size, piece);
  std::string in_pieces;
  tavimo::AppendCsvFileLines(lines, in_pieces);
  if (in_pieces != whole || whole.size() > lines.TextBound()) std::abort();
  return 0;
}
