#include "engine/script_jumps.h"

#include <cstdlib>
#include <utility>

#include "platform/text.h"

namespace tavimo {
namespace {

constexpr std::string_view kArrow = "→";
constexpr std::string_view kWideOpen = "（";
constexpr std::string_view kWideClose = "）";
constexpr std::string_view kClear = "クリア";
constexpr std::string_view kLabelPrefix = "--";

enum class Operator { kNone, kEqual, kNotEqual, kAtMost, kAtLeast, kLess, kGreater };
struct OperatorText {
  Operator op;
  std::string_view text;
};
// Tested in this order; the last one that the condition contains wins.
constexpr OperatorText kOperators[] = {
    {Operator::kEqual, "＝"},  {Operator::kNotEqual, "≠"}, {Operator::kAtMost, "≦"},
    {Operator::kAtLeast, "≧"}, {Operator::kLess, "＜"},    {Operator::kGreater, "＞"},
};

size_t SkipDigits(std::string_view text, size_t i) {
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i;
}

// An optional sign, digits with an optional "." and more digits (at least
// one digit in all), and an optional exponent with at least one digit.
bool IsDecimalNumber(std::string_view text) {
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  size_t int_end = SkipDigits(text, i);
  size_t digits = int_end - i;
  size_t end = int_end;
  if (end < text.size() && text[end] == '.') {
    end = SkipDigits(text, end + 1);
    digits += end - int_end - 1;
  }
  if (digits == 0) return false;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    size_t exp = end + 1;
    if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) ++exp;
    end = SkipDigits(text, exp);
    if (end == exp) return false;
  }
  return end == text.size();
}

// A side of a numeric comparison: its value, or 0 for any text that is not a
// decimal number once the blanks around it are gone ("1,000" included).
// Values beyond the range of double read as infinite (or 0 when tiny).
double ReadNumber(std::string_view side) {
  std::string text(Trim(side));
  if (!IsDecimalNumber(text)) return 0;
  return std::strtod(text.c_str(), nullptr);
}

// The first `needle` of `text` outside its request text.
size_t FindOutside(const MarkedText& text, std::string_view needle) {
  return OutsideRequestText(text).Find(needle, 0);
}

// The operator that decides, and where it first stands outside request text.
Operator FindOperator(const MarkedText& condition, std::string_view& op_text, size_t& at) {
  Operator found = Operator::kNone;
  for (const OperatorText& candidate : kOperators) {
    size_t pos = FindOutside(condition, candidate.text);
    if (pos != std::string::npos) {
      found = candidate.op;
      op_text = candidate.text;
      at = pos;
    }
  }
  return found;
}

bool Holds(const MarkedText& condition) {
  std::string_view op_text;
  size_t at = 0;
  Operator op = FindOperator(condition, op_text, at);
  if (op == Operator::kNone) return false;
  std::string_view left = std::string_view(condition.text).substr(0, at);
  std::string_view right = std::string_view(condition.text).substr(at + op_text.size());
  switch (op) {
    case Operator::kEqual:
      return left == right;
    case Operator::kNotEqual:
      return left != right;
    case Operator::kAtMost:
      return ReadNumber(left) <= ReadNumber(right);
    case Operator::kAtLeast:
      return ReadNumber(left) >= ReadNumber(right);
    case Operator::kLess:
      return ReadNumber(left) < ReadNumber(right);
    case Operator::kGreater:
      return ReadNumber(left) > ReadNumber(right);
    case Operator::kNone:
      break;
  }
  return false;
}

// W with the first "(" and the first ")" outside its request text written as
// "（" and "）".
MarkedText WithWideParentheses(const MarkedText& W) {
  struct Turned {
    size_t at;
    std::string_view wide;
  } turned[] = {{FindOutside(W, "("), kWideOpen}, {FindOutside(W, ")"), kWideClose}};
  if (turned[1].at < turned[0].at) std::swap(turned[0], turned[1]);
  MarkedTextBuilder out(W);
  size_t pos = 0;
  for (const Turned& paren : turned) {
    if (paren.at == std::string::npos) break;
    out.Copy(pos, paren.at);
    out.Append(paren.wide, false);
    pos = paren.at + 1;
  }
  out.CopyRest(pos);
  return std::move(out).Take();
}

// Whether the jump line allows its jump: no parenthesis means always; an
// empty or unclosed condition, or one without operator, means never. Only the
// first ASCII "(" and ")" of the line count as full-width ones. Parentheses
// and operators of request text are operand text.
bool JumpAllowed(const MarkedText& W) {
  const MarkedText line = WithWideParentheses(W);
  OutsideRequestText finder(line);
  size_t open = finder.Find(kWideOpen, 0);
  if (open == std::string::npos) return true;
  size_t begin = open + kWideOpen.size();
  size_t close = finder.Find(kWideClose, begin);
  if (close == std::string::npos) return false;
  MarkedTextBuilder condition(line);
  condition.Copy(begin, close);
  return Holds(std::move(condition).Take());
}

// The label is the text after the arrow at `arrow` as it stands, its ASCII
// parentheses included.
JumpOutcome Jump(const MarkedText& W, size_t arrow, const std::vector<std::string>& lines,
                 size_t Line) {
  std::string_view JumpLabel = Trim(std::string_view(W.text).substr(arrow + kArrow.size()));
  if (!JumpAllowed(W) || JumpLabel.empty()) return {};
  std::string label_line(kLabelPrefix);
  label_line.append(JumpLabel);
  for (size_t k = Line + 1; k < lines.size(); ++k) {
    if (lines[k] == label_line) return {JumpOutcome::kGoTo, k};
  }
  return {JumpOutcome::kEnd, 0};
}

}  // namespace

JumpOutcome HandleCommentLine(CGIContext& ctx, const MarkedText& W,
                              const std::vector<std::string>& lines, size_t Line) {
  const size_t arrow = FindOutside(W, kArrow);
  if (arrow != std::string::npos) return Jump(W, arrow, lines, Line);
  if (FindOutside(W, kClear) != std::string::npos) {
    ctx.SW = 0;
    for (int set = 0; set < 3; ++set) ctx.Sets[set].Clear();
  }
  return {};
}

}  // namespace tavimo
