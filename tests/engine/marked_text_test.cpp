#include "engine/marked_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tavimo {
namespace {

// A marked text written with its request text between [ and ]: "ab[cd]" is
// "abcd" with "cd" marked, "a[]b" has an empty mark after "a".
MarkedText Parse(std::string_view written) {
  MarkedText out;
  size_t begin = 0;
  for (char c : written) {
    if (c == '[') {
      begin = out.text.size();
    } else if (c == ']') {
      out.request.push_back({begin, out.text.size()});
    } else {
      out.text.push_back(c);
    }
  }
  return out;
}

std::string Show(const MarkedText& text) {
  std::string out;
  size_t pos = 0;
  for (const TextSpan& span : text.request) {
    out.append(text.text, pos, span.begin - pos);
    out.append("[").append(text.text, span.begin, span.end - span.begin).append("]");
    pos = span.end;
  }
  out.append(text.text, pos);
  return out;
}

std::vector<size_t> FindAll(const MarkedText& text, std::string_view needle) {
  OutsideRequestText finder(text);
  std::vector<size_t> found;
  for (size_t at = finder.Find(needle, 0); at != std::string::npos;
       at = finder.Find(needle, at + 1)) {
    found.push_back(at);
  }
  return found;
}

TEST(MarkedTextTest, FindSkipsWhatSharesAByteWithRequestText) {
  struct Case {
    const char* text;
    const char* needle;
    std::vector<size_t> found;
  } cases[] = {
      {"ab", "ab", {0}},
      {"[ab]ab", "ab", {2}},
      {"a[b]ab", "ab", {2}},  // across the start of a mark
      {"[a]bab", "ab", {2}},  // across its end
      {"a[]b", "ab", {0}},    // an empty value overlaps nothing
      {"a[][]b[]", "ab", {0}},
      {"[abab]", "ab", {}},
      {"aa[x]aa[y]aa", "aa", {0, 3, 6}},
      {"[aaaa]aaa", "aa", {4, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindAll(Parse(c.text), c.needle), c.found) << c.text << " / " << c.needle;
  }
}

TEST(MarkedTextTest, TouchesCountsEmptyValuesAndOverlapsOnly) {
  struct Case {
    const char* text;
    size_t begin;
    size_t end;
    bool touches;
  } cases[] = {
      {"ab[]cd", 1, 3, true},                            // an empty value between
      {"ab[]cd", 2, 4, true},                            // at the begin
      {"ab[]cd", 0, 2, true},                            // at the end
      {"ab[]cd", 3, 4, false}, {"[ab]cd", 2, 4, false},  // ends where the range begins
      {"ab[cd]", 0, 2, false},                           // begins where it ends
      {"a[bc]d", 2, 3, true},  {"abcd", 0, 4, false},
  };
  for (const Case& c : cases) {
    const MarkedText text = Parse(c.text);
    OutsideRequestText finder(text);
    EXPECT_EQ(finder.TouchesRequestText(c.begin, c.end), c.touches)
        << c.text << " " << c.begin << "-" << c.end;
  }
}

TEST(MarkedTextTest, BuilderKeepsTheMarksOfWhatItCopies) {
  const MarkedText source = Parse("ab[cd]e[]f[gh]");
  MarkedTextBuilder out(source);
  out.Copy(0, 3);  // "abc": the mark is cut at the copy's end
  out.Append("X", false);
  out.Copy(3, 4);         // "d": the rest of the mark
  out.Append("Y", true);  // a value right after it joins it
  out.Copy(5, 5);         // the empty value at 5 comes once
  out.Copy(5, 6);
  out.Copy(7, 8);  // "h": what is left of a mark whose start was skipped
  EXPECT_EQ(Show(std::move(out).Take()), "ab[c]X[dY][]f[h]");

  MarkedTextBuilder whole(source);
  whole.CopyRest(0);
  EXPECT_EQ(Show(std::move(whole).Take()), "ab[cd]e[]f[gh]");
}

TEST(MarkedTextTest, ReplacementsOutsideAndKeepingMarks) {
  MarkedText text = Parse("a;b[c;d];");
  ReplaceOutsideRequestText(text, ";", "--");
  EXPECT_EQ(Show(text), "a--b[c;d]--");

  text = Parse("x\ny[p\nq]\n[\n]");
  ReplaceKeepingMarks(text, "\n", "(LF)");
  EXPECT_EQ(Show(text), "x(LF)y[p(LF)q](LF)[(LF)]");

  text = Parse("[a]b");  // nothing to replace: unchanged, marks included
  ReplaceOutsideRequestText(text, "z", "y");
  ReplaceKeepingMarks(text, "z", "y");
  EXPECT_EQ(Show(text), "[a]b");
}

// A model with one mark per byte: what the finder and the builder do must be
// what the bytes and their marks say.
struct ByteModel {
  std::string bytes;
  std::vector<bool> marked;

  static ByteModel Of(const MarkedText& text) {
    ByteModel model{text.text, std::vector<bool>(text.text.size(), false)};
    for (const TextSpan& span : text.request) {
      for (size_t i = span.begin; i < span.end; ++i) model.marked[i] = true;
    }
    return model;
  }
  bool Outside(size_t at, size_t length) const {
    for (size_t i = at; i < at + length; ++i) {
      if (marked[i]) return false;
    }
    return true;
  }
};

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
  std::mt19937 random(11);
  for (int round = 0; round < 5000; ++round) {
    const MarkedText text = RandomText(random);
    const ByteModel model = ByteModel::Of(text);
    const std::string needle = random() % 2 ? ";" : "a;";
    std::vector<size_t> expected;
    for (size_t at = model.bytes.find(needle); at != std::string::npos;
         at = model.bytes.find(needle, at + 1)) {
      if (model.Outside(at, needle.size())) expected.push_back(at);
    }
    ASSERT_EQ(FindAll(text, needle), expected) << Show(text);

    MarkedText replaced = text;
    ReplaceOutsideRequestText(replaced, ";", "::");
    ByteModel want;
    for (size_t i = 0; i < model.bytes.size(); ++i) {
      const bool swap = model.bytes[i] == ';' && !model.marked[i];
      want.bytes.append(swap ? "::" : std::string(1, model.bytes[i]));
      want.marked.insert(want.marked.end(), swap ? 2 : 1, model.marked[i] && !swap);
    }
    const ByteModel got = ByteModel::Of(replaced);
    ASSERT_EQ(got.bytes, want.bytes) << Show(text);
    ASSERT_EQ(got.marked, want.marked) << Show(text);

    MarkedText kept = text;
    ReplaceKeepingMarks(kept, ";", "::");
    ByteModel keep_want;
    for (size_t i = 0; i < model.bytes.size(); ++i) {
      const bool swap = model.bytes[i] == ';';
      keep_want.bytes.append(swap ? "::" : std::string(1, model.bytes[i]));
      keep_want.marked.insert(keep_want.marked.end(), swap ? 2 : 1, model.marked[i]);
    }
    const ByteModel kept_model = ByteModel::Of(kept);
    ASSERT_EQ(kept_model.bytes, keep_want.bytes) << Show(text);
    ASSERT_EQ(kept_model.marked, keep_want.marked) << Show(text);
    size_t last_end = 0;
    for (const TextSpan& span : kept.request) {
      ASSERT_TRUE(last_end <= span.begin && span.begin <= span.end) << Show(text);
      last_end = span.end;
    }
  }
}

}  // namespace
}  // namespace tavimo
