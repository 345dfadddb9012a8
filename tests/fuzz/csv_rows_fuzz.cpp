// Fuzz entry of the CSV row splitting and the reading of uploaded CSV files:
// both take outside bytes. Checks that a split never invents text: every
// cell is made of the row's own characters, so the cells together are never
// longer than the row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/csv_file.h"
#include "engine/csv_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const std::string& cell : tavimo::SplitCsvRow(bytes)) {
    if (cell.empty()) std::abort();
    total += cell.size();
  }
  if (total > bytes.size()) std::abort();
  tavimo::CsvRowKey(bytes);
  tavimo::CsvFileLines(bytes);
  return 0;
}
