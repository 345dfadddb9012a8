// Inset puts request values into definition SQL. Whatever the fields, the
// markers and the TAB or CSV row hold, the expanded line stays one line, and
// the marks of its request values lie within it. A value goes into its
// literal as it was typed: its quotes doubled and its line breaks written as
// SQL, nothing in it read as a marker, a date or an escape.
#include "engine/inset_phrase.h"
#include "engine/sql_markers.h"
#include "fuzz/fuzz_context.h"
#include "fuzz/marked_input.h"
#include "platform/text.h"

using tavimo::fuzzing::FuzzRequest;
using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

namespace {

// The inside of the literal that `value` becomes.
std::string AsLiteral(std::string_view value) {
  std::string text = tavimo::ReplaceAll(value, "'", "''");
  text = tavimo::ReplaceAll(text, "\r", "");
  return tavimo::ReplaceAll(text, "\n", "' || char(10) || '");
}

// A form value put into a quoted literal stays what it is, inside that
// literal, and is request text from end to end.
void CheckValueStaysAsTyped(const std::string& value) {
  FuzzRequest fuzz("", "", "");
  fuzz.request.ContentFields.SetValue("x", value);
  constexpr std::string_view kHead = "SELECT '", kTail = "' AS v";
  const tavimo::MarkedText expanded = tavimo::InsetMarked(fuzz.ctx, "SELECT '「x」' AS v", "");
  const std::string inside = AsLiteral(value);
  Require(expanded.text == std::string(kHead) + inside + std::string(kTail),
          "a request value goes in as typed");
  size_t marked = 0;
  for (const tavimo::TextSpan& span : expanded.request) {
    Require(span.begin >= kHead.size() && span.end <= kHead.size() + inside.size(),
            "only the value is request text");
    marked += span.end - span.begin;
  }
  Require(marked == inside.size(), "the value is request text from end to end");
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

  const tavimo::MarkedText first = tavimo::InsetMarked(fuzz.ctx, line, row);
  const tavimo::MarkedText again = tavimo::InsetMarked(fuzz.ctx, line, "");
  for (const tavimo::MarkedText& expanded : {first, again}) {
    Require(expanded.text.find('\n') == std::string::npos, "no LF in an expanded line");
    Require(expanded.text.find('\r') == std::string::npos, "no CR in an expanded line");
    Require(tavimo::fuzzing::MarksLieInOrder(expanded), "marks lie in order within the line");
  }
  CheckValueStaysAsTyped(line);
  return 0;
}
