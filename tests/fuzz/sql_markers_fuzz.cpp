// Inset puts request values into definition SQL. Whatever the fields, the
// markers and the TAB or CSV row hold, the expanded line stays one line.
#include "engine/inset_phrase.h"
#include "engine/sql_markers.h"
#include "fuzz/fuzz_context.h"

using tavimo::fuzzing::FuzzRequest;
using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

namespace {

// Whether `text` is the inside of one single-quoted SQL literal: quotes only
// doubled, or around the "char(10)" that stands for a line break.
bool IsInsideOfOneLiteral(std::string_view text) {
  constexpr std::string_view kLineBreak = "' || char(10) || '";
  while (!text.empty()) {
    if (text.starts_with(kLineBreak)) {
      text.remove_prefix(kLineBreak.size());
    } else if (text.starts_with("''")) {
      text.remove_prefix(2);
    } else if (text.front() == '\'') {
      return false;
    } else {
      text.remove_prefix(1);
    }
  }
  return true;
}

// A form value put into a quoted literal stays inside that literal.
void CheckValueStaysQuoted(const std::string& value) {
  FuzzRequest fuzz("x=" + value, "", "");
  constexpr std::string_view kHead = "SELECT '", kTail = "' AS v";
  std::string expanded = tavimo::Inset(fuzz.ctx, "SELECT '「x」' AS v", "");
  Require(expanded.starts_with(kHead) && expanded.ends_with(kTail), "the literal keeps its ends");
  std::string_view inside(expanded);
  inside = inside.substr(kHead.size(), inside.size() - kHead.size() - kTail.size());
  Require(IsInsideOfOneLiteral(inside), "a request value cannot close its literal");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A fixed phrase: fields marked "暗号化" must not start network tools.
  tavimo::SetInsetPhraseSource([] { return std::string("00:16:3e:12:34:56"); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 5);
  FuzzRequest fuzz(pieces[0], pieces[1], pieces[2]);
  const std::string& row = pieces[3];
  const std::string& line = pieces[4];

  std::string first = tavimo::Inset(fuzz.ctx, line, row);
  std::string again = tavimo::Inset(fuzz.ctx, line, "");
  for (const std::string& expanded : {first, again}) {
    Require(expanded.find('\n') == std::string::npos, "no LF in an expanded line");
    Require(expanded.find('\r') == std::string::npos, "no CR in an expanded line");
  }
  CheckValueStaysQuoted(line);
  return 0;
}
