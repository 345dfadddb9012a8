/*
 * Tests MarkedText, a text with sorted spans that mark request text. The tests use ParseMarks and
 * ShowMarks notation, where ⟦ and ⟧ take up no bytes. OutsideRequestText finds needles that share
 * no byte with a span, and TouchesRequestText checks ranges. MarkedTextBuilder copies ranges and
 * appends values while carrying the marks along. The two replace functions rewrite the text in
 * place. A random test checks all of these against ByteModel, which marks each byte.
 */
#include "engine/marked_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/marked_text_notation.h"

namespace tavimo {
namespace {

using testing_notation::ParseMarks;
using testing_notation::ShowMarks;

// Restarting at at + 1 also finds overlapping matches, such as both "aa" in "aaa".
std::vector<size_t> FindAll(const MarkedText& text, std::string_view needle) {
  OutsideRequestText finder(text);
  std::vector<size_t> found;
  for (size_t at = finder.Find(needle, 0); at != std::string::npos;
       at = finder.Find(needle, at + 1)) {
    found.push_back(at);
  }
  return found;
}

// Offsets count text bytes only. In "⟦aaaa⟧aaa", the match at 3 would share byte 3 with the mark,
// so only 4 and 5 are found.
TEST(MarkedTextTest, FindSkipsWhatSharesAByteWithRequestText) {
  struct Case {
    const char* text;
    const char* needle;
    std::vector<size_t> found;
  } cases[] = {
      {"ab", "ab", {0}},
      {"⟦ab⟧ab", "ab", {2}},
      {"a⟦b⟧ab", "ab", {2}},  // across the start of a mark
      {"⟦a⟧bab", "ab", {2}},  // across its end
      {"a⟦⟧b", "ab", {0}},    // an empty value overlaps nothing
      {"a⟦⟧⟦⟧b⟦⟧", "ab", {0}},
      {"⟦abab⟧", "ab", {}},
      {"aa⟦x⟧aa⟦y⟧aa", "aa", {0, 3, 6}},
      {"⟦aaaa⟧aaa", "aa", {4, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindAll(ParseMarks(c.text), c.needle), c.found) << c.text << " / " << c.needle;
  }
}

// A range touches when it shares a byte with a span, or when an empty span lies within it, ends
// included. A non-empty span that only meets the range at an endpoint does not touch.
TEST(MarkedTextTest, TouchesCountsEmptyValuesAndOverlapsOnly) {
  struct Case {
    const char* text;
    size_t begin;
    size_t end;
    bool touches;
  } cases[] = {
      {"ab⟦⟧cd", 1, 3, true},                            // an empty value between
      {"ab⟦⟧cd", 2, 4, true},                            // at the begin
      {"ab⟦⟧cd", 0, 2, true},                            // at the end
      {"ab⟦⟧cd", 3, 4, false}, {"⟦ab⟧cd", 2, 4, false},  // ends where the range begins
      {"ab⟦cd⟧", 0, 2, false},                           // begins where it ends
      {"a⟦bc⟧d", 2, 3, true},  {"abcd", 0, 4, false},
  };
  for (const Case& c : cases) {
    const MarkedText text = ParseMarks(c.text);
    OutsideRequestText finder(text);
    EXPECT_EQ(finder.TouchesRequestText(c.begin, c.end), c.touches)
        << c.text << " " << c.begin << "-" << c.end;
  }
}

// Source bytes are a0 b1 c2 d3 e4 f5 g6 h7, with an empty mark at 5.
TEST(MarkedTextTest, BuilderKeepsTheMarksOfWhatItCopies) {
  const MarkedText source = ParseMarks("ab⟦cd⟧e⟦⟧f⟦gh⟧");
  MarkedTextBuilder out(source);
  out.Copy(0, 3);  // "abc": the mark is cut at the copy's end
  out.Append("X", false);
  out.Copy(3, 4);         // "d": the rest of the mark
  // A value appended as request text right after a copied marked byte extends that span instead of
  // starting a new one.
  out.Append("Y", true);  // a value right after it joins it
  out.Copy(5, 5);         // the empty value at 5 comes once
  out.Copy(5, 6);
  out.Copy(7, 8);  // "h": what is left of a mark whose start was skipped
  EXPECT_EQ(ShowMarks(std::move(out).Take()), "ab⟦c⟧X⟦dY⟧⟦⟧f⟦h⟧");

  MarkedTextBuilder whole(source);
  // Copying everything from 0 reproduces the source, marks included.
  whole.CopyRest(0);
  EXPECT_EQ(ShowMarks(std::move(whole).Take()), "ab⟦cd⟧e⟦⟧f⟦gh⟧");
}

TEST(MarkedTextTest, ReplacementsOutsideAndKeepingMarks) {
  MarkedText text = ParseMarks("a;b⟦c;d⟧;");
  // Only the semicolons outside marks change. The one inside ⟦c;d⟧ stays.
  ReplaceOutsideRequestText(text, ";", "--");
  EXPECT_EQ(ShowMarks(text), "a--b⟦c;d⟧--");

  text = ParseMarks("x\ny⟦p\nq⟧\n⟦\n⟧");
  // Here every match is replaced, and a replacement inside a mark, even one filling a whole mark,
  // stays marked.
  ReplaceKeepingMarks(text, "\n", "(LF)");
  EXPECT_EQ(ShowMarks(text), "x(LF)y⟦p(LF)q⟧(LF)⟦(LF)⟧");

  text = ParseMarks("⟦a⟧b");  // nothing to replace: unchanged, marks included
  ReplaceOutsideRequestText(text, "z", "y");
  ReplaceKeepingMarks(text, "z", "y");
  EXPECT_EQ(ShowMarks(text), "⟦a⟧b");
}

// A model with one mark per byte: what the finder and the builder do must be
// what the bytes and their marks say.
struct ByteModel {
  std::string bytes;
  // Holds one flag per byte, so empty marks have no place in the model and these comparisons
  // ignore them.
  std::vector<bool> marked;

  static ByteModel Of(const MarkedText& text) {
    ByteModel model{text.text, std::vector<bool>(text.text.size(), false)};
    for (const TextSpan& span : text.request) {
      for (size_t i = span.begin; i < span.end; ++i) model.marked[i] = true;
    }
    return model;
  }
  // Callers pass only ranges that find has matched, so at + length stays within bytes.
  bool Outside(size_t at, size_t length) const {
    for (size_t i = at; i < at + length; ++i) {
      if (marked[i]) return false;
    }
    return true;
  }
};

// Builds up to 11 runs of one to three equal bytes from "ab;". About a third of them go in as
// marks, a quarter of those empty. A mark that would start where the previous one ends is added as
// plain text, so spans never meet.
MarkedText RandomText(std::mt19937& random) {
  MarkedText text;
  for (int i = random() % 12; i > 0; --i) {
    const std::string piece(1 + random() % 3, "ab;"[random() % 3]);
    const size_t begin = text.text.size();
    if (random() % 3 == 0) {
      text.text.append(random() % 4 == 0 ? "" : piece);
      if (!text.request.empty() && text.request.back().end == begin) continue;
      text.request.push_back({begin, text.text.size()});
    } else {
      text.text.append(piece);
    }
  }
  return text;
}

TEST(MarkedTextTest, RandomTextsAgreeWithTheByteModel) {
  // The fixed seed makes every round repeatable.
  std::mt19937 random(11);
  for (int round = 0; round < 5000; ++round) {
    const MarkedText text = RandomText(random);
    const ByteModel model = ByteModel::Of(text);
    const std::string needle = random() % 2 ? ";" : "a;";
    std::vector<size_t> expected;
    for (size_t at = model.bytes.find(needle); at != std::string::npos;
         at = model.bytes.find(needle, at + 1)) {
      // The expected positions are the plain matches, kept only when no byte of the match is
      // marked.
      if (model.Outside(at, needle.size())) expected.push_back(at);
    }
    ASSERT_EQ(FindAll(text, needle), expected) << ShowMarks(text);

    MarkedText replaced = text;
    ReplaceOutsideRequestText(replaced, ";", "::");
    ByteModel want;
    for (size_t i = 0; i < model.bytes.size(); ++i) {
      const bool swap = model.bytes[i] == ';' && !model.marked[i];
      want.bytes.append(swap ? "::" : std::string(1, model.bytes[i]));
      // A semicolon outside a mark becomes two unmarked bytes; every other byte keeps its own
      // flag.
      want.marked.insert(want.marked.end(), swap ? 2 : 1, model.marked[i] && !swap);
    }
    const ByteModel got = ByteModel::Of(replaced);
    ASSERT_EQ(got.bytes, want.bytes) << ShowMarks(text);
    ASSERT_EQ(got.marked, want.marked) << ShowMarks(text);

    MarkedText kept = text;
    ReplaceKeepingMarks(kept, ";", "::");
    ByteModel keep_want;
    for (size_t i = 0; i < model.bytes.size(); ++i) {
      const bool swap = model.bytes[i] == ';';
      keep_want.bytes.append(swap ? "::" : std::string(1, model.bytes[i]));
      // Here each of the two bytes takes the flag of the semicolon it replaced.
      keep_want.marked.insert(keep_want.marked.end(), swap ? 2 : 1, model.marked[i]);
    }
    const ByteModel kept_model = ByteModel::Of(kept);
    ASSERT_EQ(kept_model.bytes, keep_want.bytes) << ShowMarks(text);
    ASSERT_EQ(kept_model.marked, keep_want.marked) << ShowMarks(text);
    // The spans must stay sorted, must not overlap, and must each have begin ≤ end.
    size_t last_end = 0;
    for (const TextSpan& span : kept.request) {
      ASSERT_TRUE(last_end <= span.begin && span.begin <= span.end) << ShowMarks(text);
      last_end = span.end;
    }
  }
}

}  // namespace
}  // namespace tavimo
