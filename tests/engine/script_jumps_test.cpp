#include "engine/script_jumps.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

class ScriptJumpsTest : public ::testing::Test {
 protected:
  Request request_;
  Response response_{[](std::string_view) {}};
  CGIContext ctx_{request_, response_};

  // The outcome for comment line W standing at index 0 of `lines`.
  JumpOutcome At0(std::string_view W, const std::vector<std::string>& lines) {
    return HandleCommentLine(ctx_, W, lines, 0);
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
    JumpOutcome outcome = At0(c.W, lines);
    EXPECT_EQ(outcome.kind, c.kind) << c.W;
    if (c.kind == JumpOutcome::kGoTo) {
      EXPECT_EQ(outcome.line, 2u) << c.W;
    }
  }
}

TEST_F(ScriptJumpsTest, LabelLinesAreMatchedExactlyAndOnlyForward) {
  const std::vector<std::string> lines = {"--次",  "-- 次", "--次 ", "--→次", "--『x』",
                                          "--a→b", "--次",  "--a→b", "--b"};
  EXPECT_EQ(HandleCommentLine(ctx_, "--→次", lines, 3).line, 6u);
  EXPECT_EQ(HandleCommentLine(ctx_, "--→次", lines, 6).kind, JumpOutcome::kEnd);
  EXPECT_EQ(HandleCommentLine(ctx_, "--→『x』", lines, 0).line, 4u);
  EXPECT_EQ(HandleCommentLine(ctx_, "--→a→b", lines, 0).line, 5u);
  // Reached as a label, the line --a→b is itself a jump to the label b.
  EXPECT_EQ(HandleCommentLine(ctx_, "--a→b", lines, 5).line, 8u);
  EXPECT_EQ(HandleCommentLine(ctx_, "--a→b", lines, 8).kind, JumpOutcome::kEnd);
}

TEST_F(ScriptJumpsTest, ClearEmptiesSetsOneToThree) {
  for (ResultSet& set : ctx_.Sets) {
    set.Names = {"a"};
    set.Rows = {{"1"}};
  }
  ctx_.SW = 4;
  const std::vector<std::string> lines = {"--クリア後"};
  EXPECT_EQ(At0("--クリア後", lines).kind, JumpOutcome::kNext);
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
  EXPECT_EQ(At0("--→x クリア", lines).line, 1u);
  EXPECT_EQ(At0("-- plain comment", lines).kind, JumpOutcome::kNext);
  EXPECT_EQ(ctx_.SW, 2);
  EXPECT_EQ(ctx_.Sets[0].Rows.size(), 1u);
}

}  // namespace
}  // namespace tavimo
