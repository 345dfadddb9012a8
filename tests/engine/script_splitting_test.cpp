/*
 * Checks how a definition's script text becomes statement lines: definition entries are cut at
 * line breaks, a pre-pass hands ATTACH lines to a callback and returns the rest as text, and the
 * splitter turns that text into a list of lines plus the joined SQLbun text. The Split helper runs
 * all three steps in that order. The table cases compare both outputs.
 */
#include "engine/script_splitting.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavimo {
namespace {

// "db" and "" each give exactly one line, so subspan(2) leaves only the script's lines. The
// throwing callback fails a case if PrePass hands over any of its lines.
SplitScript Split(const std::string& script) {
  const std::vector<std::string> definition = {"db", "", script};
  const std::vector<std::string_view> lines = DefinitionTextLines(definition);
  std::string text = PrePass(std::span(lines).subspan(2), "/srv/", [](const std::string& line) {
    throw std::logic_error("unexpected ATTACH: " + line);
  });
  return SplitStatements(std::move(text));
}

// `what` labels a failing case. `lines` and `SQLbun` are the expected fields of the SplitScript.
struct SplitCase {
  const char* what;
  std::string script;
  std::vector<std::string> lines;
  std::string SQLbun;
};

// In every case the result ends with a lone " " line. In SQLbun a comment line is followed by ＃##＃
// where a statement would take a line break. For example "SELECT a\n--c\nFROM t;" gives "SELECT
// a\n--c＃##＃ FROM t;\n ".
TEST(ScriptSplittingTest, StatementsAndCommentLines) {
  const SplitCase cases[] = {
      {"a line break inside a statement becomes a blank",
       "SELECT a\nFROM t;",
       {"SELECT a FROM t;", " "},
       "SELECT a FROM t;\n "},
      {"two statements on one line",
       "UPDATE a SET x=1; UPDATE b SET y=2;",
       {"UPDATE a SET x=1;", " UPDATE b SET y=2;", " "},
       "UPDATE a SET x=1;\n UPDATE b SET y=2;\n "},
      {"an escaped semicolon stays inside its statement",
       "INSERT INTO t VALUES('a\\;b');",
       {"INSERT INTO t VALUES('a￥；b');", " "},
       "INSERT INTO t VALUES('a￥；b');\n "},
      {"a plain semicolon in a literal splits",
       "INSERT INTO t VALUES('a;b');",
       {"INSERT INTO t VALUES('a;", "b');", " "},
       "INSERT INTO t VALUES('a;\nb');\n "},
      {"text after the last semicolon is a line of its own",
       "SELECT 1;\nSELECT 2",
       {"SELECT 1;", " SELECT 2 "},
       "SELECT 1;\n SELECT 2 "},
      {"a comment line splits a statement",
       "SELECT a\n--c\nFROM t;",
       {"SELECT a", "--c", " FROM t;", " "},
       "SELECT a\n--c＃##＃ FROM t;\n "},
      {"a comment line holding a semicolon is split there",
       "--a;b\nSELECT 1;",
       {"--a;", "b", " SELECT 1;", " "},
       "--a;\nb＃##＃ SELECT 1;\n "},
      {"comment lines first, between and last",
       "--x\nSELECT 1;\n--y\n--z",
       {"--x", " SELECT 1;", "", "--y", "", "--z", " "},
       "--x＃##＃ SELECT 1;\n\n--y＃##＃\n--z＃##＃ "},
      {"blanks before -- make no comment line",
       "SELECT 1;\n  --x\nSELECT 2;",
       {"SELECT 1;", "   --x SELECT 2;", " "},
       "SELECT 1;\n   --x SELECT 2;\n "},
      {"CR LF and CR break lines like LF",
       "SELECT a\r\nFROM t;\rSELECT 2;",
       {"SELECT a FROM t;", " SELECT 2;", " "},
       "SELECT a FROM t;\n SELECT 2;\n "},
      {"a written mark before a comment line",
       "SELECT 1 ＃#＃ 2;",
       {"SELECT 1 ", "-- 2;", " "},
       "SELECT 1 \n-- 2;\n "},
      {"the empty script", "", {" "}, " "},
  };
  for (const SplitCase& c : cases) {
    SplitScript split = Split(c.script);
    EXPECT_EQ(split.lines, c.lines) << c.what;
    EXPECT_EQ(split.SQLbun, c.SQLbun) << c.what;
  }
}

// A trailing LF leaves an empty last line and a trailing CR does not. Breaks inside earlier
// entries split them too, and an empty definition gives no lines.
TEST(ScriptSplittingTest, DefinitionTextLinesCutEveryLineBreak) {
  struct Case {
    std::vector<std::string> definition;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {{"p", "f", "a\r\nb\rc\nd"}, {"p", "f", "a", "b", "c", "d"}},
      {{"p", "", ""}, {"p", "", ""}},
      {{"p", "f", "x\n"}, {"p", "f", "x", ""}},
      {{"p", "f", "x\r"}, {"p", "f", "x"}},
      {{"p\nq", "f"}, {"p", "q", "f"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DefinitionTextLines(c.definition), c.lines);
}

// Only lines that start with ATTACH in any letter case reach the callback; a leading blank stops
// the match. Each "./" is replaced by the folder, so "a/./b" becomes "a//srv/app/b".
TEST(ScriptSplittingTest, PrePassHandsOverAttachLines) {
  const std::vector<std::string_view> lines = {"attach './sub/x.db' AS x;", "SELECT 1;",
                                               " ATTACH 'y.db' AS y;", "AtTaCh 'a/./b' AS z;",
                                               "--note"};
  std::vector<std::string> attached;
  std::string text =
      PrePass(lines, "/srv/app/", [&](const std::string& line) { attached.push_back(line); });
  EXPECT_EQ(attached, (std::vector<std::string>{"attach '/srv/app/sub/x.db' AS x;",
                                                "AtTaCh 'a//srv/app/b' AS z;"}));
  // Each handed-over line leaves an empty line in the text, so the remaining lines keep their
  // places. The comment line gains ＃##＃ before its "\n".
  EXPECT_EQ(text, "\nSELECT 1;\n ATTACH 'y.db' AS y;\n\n--note＃##＃\n");
}

}  // namespace
}  // namespace tavimo
