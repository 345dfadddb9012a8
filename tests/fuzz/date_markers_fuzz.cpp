// Date conversion takes whatever a form puts inside "日付形式変換（...）", and
// "『今日+N』" day offsets come from definition text that may hold request
// values; every stored date must read as yyyy-mm-dd whatever N is.
#include "engine/date_markers.h"
#include "fuzz/fuzz_input.h"
#include "server/process_state.h"

using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

namespace {

constexpr std::string_view kDateMarker = "日付形式変換（";

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// yyyy-mm-dd; a year before 1 is written with its sign and as many digits
// as it has.
bool IsStoredDate(std::string_view date) {
  bool negative = date.starts_with('-');
  if (negative) date.remove_prefix(1);
  if (date.size() < 7) return false;
  std::string_view year = date.substr(0, date.size() - 6);
  std::string_view month = date.substr(date.size() - 5, 2);
  std::string_view day = date.substr(date.size() - 2);
  return IsDigits(year) && (negative || year.size() >= 4) && date[date.size() - 6] == '-' &&
         date[date.size() - 3] == '-' && IsDigits(month) && IsDigits(day);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 2);
  const std::string& line = pieces[0];
  const std::string& script = pieces[1];

  std::string converted = tavimo::DateFormatConvert(line);
  if (line.find(kDateMarker) == std::string::npos) {
    Require(converted == line, "a line without the marker stays as it is");
  }

  tavimo::Memory.Clear();
  for (tavimo::LocalTime today : {tavimo::LocalTime{2024, 2, 29}, tavimo::LocalTime{1, 1, 1}}) {
    tavimo::DateMemoryValueSet(script, today);
    // An offset text may hold "=" itself, so the date is what follows the
    // line's last "=".
    for (const std::string& stored : tavimo::Memory.Lines()) {
      Require(stored.starts_with("今日+"), "only day offsets are stored");
      Require(IsStoredDate(stored.substr(stored.rfind('=') + 1)), "a stored day offset is a date");
    }
  }
  return 0;
}
