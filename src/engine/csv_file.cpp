#include "engine/csv_file.h"

#include "engine/utf8_scan.h"
#include "platform/text.h"

namespace tavimo {

std::string CsvFileText(std::string_view bytes) { return TextFromFileBytes(bytes); }

std::string CsvFileLines(std::string_view bytes) {
  std::string out;
  for (const std::string& line : SplitLines(CsvFileText(bytes))) {
    if (line.empty()) continue;
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

}  // namespace tavimo
