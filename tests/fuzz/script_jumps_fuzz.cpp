// Jump lines compare values that markers put into them, so both sides of a
// condition and the labels come from requests. A jump goes only forward, to
// a label line.
#include "engine/script_jumps.h"
#include "fuzz/fuzz_context.h"

using tavimo::JumpOutcome;
using tavimo::fuzzing::FuzzRequest;
using tavimo::fuzzing::Lines;
using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 2);
  const std::string& comment = pieces[0];
  std::vector<std::string> lines = Lines(pieces[1]);
  // The comment line sits first in the script, as far as the script shows.
  lines.insert(lines.begin(), comment);

  FuzzRequest fuzz("", "", "");
  fuzz.ctx.SW = 2;
  fuzz.ctx.Sets[0].Names = {"a"};
  fuzz.ctx.Sets[0].Rows = {{"1"}};
  JumpOutcome outcome = tavimo::HandleCommentLine(fuzz.ctx, comment, lines, 0);
  if (outcome.kind == JumpOutcome::kGoTo) {
    Require(outcome.line > 0 && outcome.line < lines.size(), "a jump goes forward");
    Require(lines[outcome.line].starts_with("--"), "a jump lands on a label line");
  }
  return 0;
}
