// Jump lines compare values that markers put into them, so both sides of a
// condition and the labels come from requests. A jump goes only forward, to
// a label line. The comment line carries its request text as
// fuzz/marked_input.h says: only the line's own text can make it a jump or
// clear the result sets, and request text that holds none of a jump line's
// characters decides nothing that the same text unmarked would not.
#include "engine/script_jumps.h"
#include "fuzz/fuzz_context.h"
#include "fuzz/marked_input.h"
#include "platform/text.h"

using tavimo::JumpOutcome;
using tavimo::MarkedText;
using tavimo::OutsideRequestText;
using tavimo::fuzzing::FuzzRequest;
using tavimo::fuzzing::Lines;
using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

namespace {

constexpr std::string_view kArrow = "→";

struct Handled {
  JumpOutcome outcome;
  bool cleared = false;
};

Handled Handle(const MarkedText& W, const std::vector<std::string>& lines) {
  FuzzRequest fuzz("", "", "");
  fuzz.ctx.SW = 2;
  fuzz.ctx.Sets[0].Names = {"a"};
  fuzz.ctx.Sets[0].Rows = {{"1"}};
  Handled handled{tavimo::HandleCommentLine(fuzz.ctx, W, lines, 0)};
  handled.cleared = fuzz.ctx.SW == 0 && fuzz.ctx.Sets[0].Rows.empty();
  return handled;
}

// Every character of a jump line is outside ASCII but the parentheses, so
// request text of other ASCII bytes can share no byte with one.
bool HoldsNoJumpCharacter(const MarkedText& W) {
  for (const tavimo::TextSpan& span : W.request) {
    for (size_t i = span.begin; i < span.end; ++i) {
      const unsigned char c = W.text[i];
      if (c >= 0x80 || c == '(' || c == ')') return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 2);
  const MarkedText W = tavimo::fuzzing::MarkedFromInput(pieces[0]);
  std::vector<std::string> lines = Lines(pieces[1]);
  // The comment line sits first in the script, as far as the script shows.
  lines.insert(lines.begin(), W.text);

  const Handled handled = Handle(W, lines);
  const JumpOutcome& outcome = handled.outcome;
  const size_t arrow = OutsideRequestText(W).Find(kArrow, 0);
  if (arrow == std::string::npos) {
    Require(outcome.kind == JumpOutcome::kNext, "only the line's own arrow makes a jump");
    Require(handled.cleared == (OutsideRequestText(W).Find("クリア", 0) != std::string::npos),
            "only the line's own クリア clears");
  } else {
    Require(!handled.cleared, "a jump line clears nothing");
  }
  if (outcome.kind == JumpOutcome::kGoTo) {
    Require(outcome.line > 0 && outcome.line < lines.size(), "a jump goes forward");
    const std::string_view label =
        tavimo::Trim(std::string_view(W.text).substr(arrow + kArrow.size()));
    Require(lines[outcome.line] == "--" + std::string(label), "a jump lands on its label line");
  }
  if (HoldsNoJumpCharacter(W)) {
    const Handled unmarked = Handle(MarkedText{W.text, {}}, lines);
    Require(unmarked.outcome.kind == outcome.kind && unmarked.outcome.line == outcome.line &&
                unmarked.cleared == handled.cleared,
            "request text without a jump line's characters decides as the same text");
  }
  return 0;
}
