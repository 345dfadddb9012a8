#include "engine/script_jumps.h"

#include <cstdlib>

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

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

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

Operator FindOperator(std::string_view condition, std::string_view& op_text) {
  Operator found = Operator::kNone;
  for (const OperatorText& candidate : kOperators) {
    if (Contains(condition, candidate.text)) {
      found = candidate.op;
      op_text = candidate.text;
    }
  }
  return found;
}

bool Holds(std::string_view condition) {
  std::string_view op_text;
  Operator op = FindOperator(condition, op_text);
  if (op == Operator::kNone) return false;
  size_t at = condition.find(op_text);
  std::string_view left = condition.substr(0, at);
  std::string_view right = condition.substr(at + op_text.size());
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

// Whether the jump line allows its jump: no parenthesis means always; an
// empty or unclosed condition, or one without operator, means never. Only the
// first ASCII "(" and ")" of the line count as full-width ones.
bool JumpAllowed(std::string_view W) {
  std::string line = ReplaceFirst(ReplaceFirst(W, "(", kWideOpen), ")", kWideClose);
  size_t open = line.find(kWideOpen);
  if (open == std::string::npos) return true;
  std::string_view rest = std::string_view(line).substr(open + kWideOpen.size());
  size_t close = rest.find(kWideClose);
  if (close == std::string_view::npos) return false;
  return Holds(rest.substr(0, close));
}

JumpOutcome Jump(std::string_view W, const std::vector<std::string>& lines, size_t Line) {
  std::string_view JumpLabel = Trim(W.substr(W.find(kArrow) + kArrow.size()));
  if (!JumpAllowed(W) || JumpLabel.empty()) return {};
  std::string label_line(kLabelPrefix);
  label_line.append(JumpLabel);
  for (size_t k = Line + 1; k < lines.size(); ++k) {
    if (lines[k] == label_line) return {JumpOutcome::kGoTo, k};
  }
  return {JumpOutcome::kEnd, 0};
}

}  // namespace

JumpOutcome HandleCommentLine(CGIContext& ctx, std::string_view W,
                              const std::vector<std::string>& lines, size_t Line) {
  if (Contains(W, kArrow)) return Jump(W, lines, Line);
  if (Contains(W, kClear)) {
    ctx.SW = 0;
    for (int set = 0; set < 3; ++set) ctx.Sets[set].Clear();
  }
  return {};
}

}  // namespace tavimo
