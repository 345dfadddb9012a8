#include "engine/script_jumps.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

// A piece of an expanded comment line: the script's own text or a stored
// value, or a request value.
struct Piece {
  std::string text;
  bool request_text = false;
};

Piece Value(std::string text) { return {std::move(text), true}; }

MarkedText Line(const std::vector<Piece>& pieces) {
  MarkedText line;
  for (const Piece& piece : pieces) {
    if (piece.request_text) {
      line.request.push_back({line.text.size(), line.text.size() + piece.text.size()});
    }
    line.text += piece.text;
  }
  return line;
}

class ScriptJumpsTest : public ::testing::Test {
 protected:
  Request request_;
  Response response_{[](std::string_view) {}};
  CGIContext ctx_{request_, response_};

  // The outcome for comment line W standing at index `Line` of `lines`.
  JumpOutcome Handle(const MarkedText& W, const std::vector<std::string>& lines, size_t Line = 0) {
    return HandleCommentLine(ctx_, W, lines, Line);
  }
  JumpOutcome Handle(std::string W, const std::vector<std::string>& lines, size_t Line = 0) {
    return Handle(MarkedText{std::move(W), {}}, lines, Line);
  }
};

struct JumpCase {
  std::string W;
  JumpOutcome::Kind kind;
};

// The label line "--次" stands at index 2 of the run's lines.
TEST_F(ScriptJumpsTest, Conditions) {
  const std::vector<std::string> lines = {"--jump", "SELECT 1", "--次", "SELECT 2"};
  const JumpCase cases[] = {
      {"--→次", JumpOutcome::kGoTo},
      {"--（5＞0）→次", JumpOutcome::kGoTo},
      {"--（abc＞0）→次", JumpOutcome::kNext},
      {"--（＞0）→次", JumpOutcome::kNext},
      {"--（A ＝A）→次", JumpOutcome::kNext},
      {"--（A＝A）→次", JumpOutcome::kGoTo},
      {"--（a＝A）→次", JumpOutcome::kNext},
      {"--（A≠B）→次", JumpOutcome::kGoTo},
      {"--（A≠A）→次", JumpOutcome::kNext},
      {"--(5＞0)→次", JumpOutcome::kGoTo},
      {"--(5＜0)→次", JumpOutcome::kNext},
      {"--（）→次", JumpOutcome::kNext},
      {"--（5＞0→次", JumpOutcome::kNext},
      {"--（＝）→次", JumpOutcome::kGoTo},
      {"--（a＝b＞c）→次", JumpOutcome::kNext},
      {"--（1,000＞5）→次", JumpOutcome::kNext},
      {"--（1000＞5）→次", JumpOutcome::kGoTo},
      {"--（2.5≧2.50）→次", JumpOutcome::kGoTo},
      {"--（2.5＝2.50）→次", JumpOutcome::kNext},
      {"--（ -3 ≦ -3 ）→次", JumpOutcome::kGoTo},
      {"--（1e3＞999）→次", JumpOutcome::kGoTo},
      {"--（５＞0）→次", JumpOutcome::kNext},  // full-width digits read as 0
      {"--（0＜ABC）→次", JumpOutcome::kNext},
      {"--（1＜2）→", JumpOutcome::kNext},  // no label
      {"--（5）→次", JumpOutcome::kNext},   // no operator
      {"--→次(2)", JumpOutcome::kNext},     // the label's parenthesis is a condition
      {"--→ 次 ", JumpOutcome::kGoTo},      // the label is trimmed
      {"--（1＜2）→無い", JumpOutcome::kEnd},
      {"--→次 クリア", JumpOutcome::kEnd},
  };
  for (const JumpCase& c : cases) {
    JumpOutcome outcome = Handle(c.W, lines);
    EXPECT_EQ(outcome.kind, c.kind) << c.W;
    if (c.kind == JumpOutcome::kGoTo) {
      EXPECT_EQ(outcome.line, 2u) << c.W;
    }
  }
}

TEST_F(ScriptJumpsTest, LabelLinesAreMatchedExactlyAndOnlyForward) {
  const std::vector<std::string> lines = {"--次",  "-- 次", "--次 ", "--→次", "--『x』",
                                          "--a→b", "--次",  "--a→b", "--b"};
  EXPECT_EQ(Handle("--→次", lines, 3).line, 6u);
  EXPECT_EQ(Handle("--→次", lines, 6).kind, JumpOutcome::kEnd);
  EXPECT_EQ(Handle("--→『x』", lines, 0).line, 4u);
  EXPECT_EQ(Handle("--→a→b", lines, 0).line, 5u);
  // Reached as a label, the line --a→b is itself a jump to the label b.
  EXPECT_EQ(Handle("--a→b", lines, 5).line, 8u);
  EXPECT_EQ(Handle("--a→b", lines, 8).kind, JumpOutcome::kEnd);
}

TEST_F(ScriptJumpsTest, ClearEmptiesSetsOneToThree) {
  for (ResultSet& set : ctx_.Sets) {
    set.Names = {"a"};
    set.Rows = {{"1"}};
  }
  ctx_.SW = 4;
  const std::vector<std::string> lines = {"--クリア後"};
  EXPECT_EQ(Handle("--クリア後", lines).kind, JumpOutcome::kNext);
  EXPECT_EQ(ctx_.SW, 0);
  for (int set = 0; set < 3; ++set) {
    EXPECT_TRUE(ctx_.Sets[set].Names.empty());
    EXPECT_TRUE(ctx_.Sets[set].Rows.empty());
  }
  EXPECT_EQ(ctx_.Sets[3].Rows.size(), 1u);
}

TEST_F(ScriptJumpsTest, JumpLineWithClearDoesNotClear) {
  ctx_.SW = 2;
  ctx_.Sets[0].Rows = {{"1"}};
  const std::vector<std::string> lines = {"--→x クリア", "--x クリア"};
  EXPECT_EQ(Handle("--→x クリア", lines).line, 1u);
  EXPECT_EQ(Handle("-- plain comment", lines).kind, JumpOutcome::kNext);
  EXPECT_EQ(ctx_.SW, 2);
  EXPECT_EQ(ctx_.Sets[0].Rows.size(), 1u);
}

struct MarkedJumpCase {
  std::vector<Piece> W;
  JumpOutcome::Kind kind;
  size_t line = 0;  // for kGoTo
};

// A request value is operand or label text, whatever characters it holds;
// the script's text and stored values keep the syntax of a jump line.
TEST_F(ScriptJumpsTest, RequestValuesAreOperandsAndLabelsOnly) {
  const std::vector<std::string> lines = {"--jump", "--次", "--登録", "--終了", "--次(2)"};
  const MarkedJumpCase cases[] = {
      // --→「次」: the request names the label.
      {{{"--→"}, Value("次")}, JumpOutcome::kGoTo, 1},
      {{{"--→"}, Value("次(2)")}, JumpOutcome::kGoTo, 4},
      {{{"--→"}, Value("無い")}, JumpOutcome::kEnd},
      // --（「数量」＞0）→次
      {{{"--（"}, Value("5"), {"＞0）→次"}}, JumpOutcome::kGoTo, 1},
      {{{"--（"}, Value("abc"), {"＞0）→次"}}, JumpOutcome::kNext},
      {{{"--（"}, Value(""), {"＞0）→次"}}, JumpOutcome::kNext},
      {{{"--（"}, Value("1＞0"), {"＝x）→次"}}, JumpOutcome::kNext},
      // --（「会社」≠）→登録, and the same between ASCII parentheses.
      {{{"--（"}, Value("（株）山田"), {"≠）→登録"}}, JumpOutcome::kGoTo, 2},
      {{{"--（"}, Value("山田(株)"), {"≠）→登録"}}, JumpOutcome::kGoTo, 2},
      {{{"--("}, Value("山田(株)"), {"≠)→登録"}}, JumpOutcome::kGoTo, 2},
      {{{"--（"}, Value(""), {"≠）→登録"}}, JumpOutcome::kNext},
      // --（「列:1」＝）→終了 over a CSV cell.
      {{{"--（"}, Value("a＝a）→x"), {"＝）→終了"}}, JumpOutcome::kNext},
      {{{"--（"}, Value(""), {"＝）→終了"}}, JumpOutcome::kGoTo, 3},
      // A comment that only shows a value.
      {{{"-- "}, Value("→次")}, JumpOutcome::kNext},
      {{{"-- "}, Value("（1＜2）→次")}, JumpOutcome::kNext},
      // Stored values still form conditions, operators and labels.
      {{{"--"}, {"（1＜2）→次"}}, JumpOutcome::kGoTo, 1},
      {{{"--（"}, Value("5"), {"＞"}, {"0）→次"}}, JumpOutcome::kGoTo, 1},
      {{{"--（"}, {"3"}, {"＜"}, Value("2"), {"）→次"}}, JumpOutcome::kNext},
  };
  for (const MarkedJumpCase& c : cases) {
    const MarkedText W = Line(c.W);
    JumpOutcome outcome = Handle(W, lines);
    EXPECT_EQ(outcome.kind, c.kind) << W.text;
    if (c.kind == JumpOutcome::kGoTo) {
      EXPECT_EQ(outcome.line, c.line) << W.text;
    }
  }
}

TEST_F(ScriptJumpsTest, OnlyTheScriptsOwnClearClears) {
  const std::vector<std::string> lines = {"--x"};
  ctx_.SW = 2;
  ctx_.Sets[0].Rows = {{"1"}};
  EXPECT_EQ(Handle(Line({{"-- 状態: "}, Value("クリア")}), lines).kind, JumpOutcome::kNext);
  EXPECT_EQ(ctx_.SW, 2);
  EXPECT_EQ(ctx_.Sets[0].Rows.size(), 1u);
  // A stored value is the script's own text here.
  EXPECT_EQ(Handle(Line({{"-- "}, {"クリア"}, Value("x")}), lines).kind, JumpOutcome::kNext);
  EXPECT_EQ(ctx_.SW, 0);
  EXPECT_TRUE(ctx_.Sets[0].Rows.empty());
}

}  // namespace
}  // namespace tavimo
