#include "engine/sql_markers.h"

#include <gtest/gtest.h>

#include "engine/inset_phrase.h"
#include "platform/failure.h"
#include "server/access/password_cipher.h"
#include "server/process_state.h"
#include "support/marked_text_notation.h"

namespace tavimo {
namespace {

using Fields = std::vector<std::string>;

using testing_notation::ShowMarks;

class InsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Memory.Clear();
    ctx_.SQLexecFirst = true;
  }
  void TearDown() override {
    Memory.Clear();
    SetInsetPhraseSource(nullptr);
  }

  void Form(const Fields& lines) {
    for (const std::string& line : lines) request_.ContentFields.Add(line);
  }
  void Query(const Fields& lines) {
    for (const std::string& line : lines) request_.QueryFields.Add(line);
  }
  std::string Run(std::string_view line, std::string_view LPNo = "") {
    return Inset(ctx_, line, LPNo);
  }
  std::string RunShown(std::string_view line, std::string_view LPNo = "") {
    MarkedText marked = InsetMarked(ctx_, line, LPNo);
    EXPECT_EQ(marked.text, Run(line, LPNo)) << line;
    return ShowMarks(marked);
  }

  Request request_;
  Response response_{[](std::string_view) {}};
  CGIContext ctx_{request_, response_};
};

TEST_F(InsetTest, FieldLookupOrderForARecord) {
  struct {
    Fields form;
    Fields query;
    std::string value;
    std::string previous;  // Memory 前:qty
  } cases[] = {
      {{"qty:2=5", "qty=4"}, {"qty=3"}, "5", "5"},
      {{"qty:2=", "qty=4"}, {"qty=3"}, "4", ""},
      {{"qty=4"}, {"qty=3"}, "4", ""},
      {{"qty="}, {"qty=3"}, "3", ""},
      {{"QTY:2=7"}, {}, "7", "7"},  // names ignore letter case
      {{}, {}, "", ""},
  };
  for (const auto& c : cases) {
    request_.ContentFields.Clear();
    request_.QueryFields.Clear();
    Memory.Clear();
    Form(c.form);
    Query(c.query);
    EXPECT_EQ(Run("x='「qty」'", ":2"), "x='" + c.value + "'") << c.value;
    ASSERT_TRUE(Memory.Has("前:qty"));
    EXPECT_EQ(Memory.Value("前:qty"), c.previous);
  }
}

TEST_F(InsetTest, WithoutRecordKeyTheFieldItselfComesFirstAndNoPreviousEntry) {
  Form({"qty=4"});
  Query({"qty=3", "only=q"});
  EXPECT_EQ(Run("「qty」「only」「none」"), "4q");
  EXPECT_EQ(Memory.Count(), 0u);
}

TEST_F(InsetTest, ValuesEnterAsSqlLiterals) {
  Form({"name=O'Brien", "note=a\r\nb", "semi=x￥；y"});
  EXPECT_EQ(Run("'「name」'"), "'O''Brien'");
  EXPECT_EQ(Run("'「note」'"), "'a' || char(10) || 'b'");
  EXPECT_EQ(Run("INSERT INTO t VALUES('a￥；b')"), "INSERT INTO t VALUES('a;b')");
  // Only the script writes "\;": a value's "￥；" is what was typed.
  EXPECT_EQ(Run("'「semi」'"), "'x￥；y'");
}

// Where the request values lie after every step: the line starts without
// marks, and each value keeps its place whatever the later steps rewrite.
TEST_F(InsetTest, RequestValuesAreMarkedThroughEveryStep) {
  Form({"qty=5", "name=O'Brien", "note=a\r\nb", "empty=", "day=2021/1/5", "text=abc", "year=2021"});
  Memory.SetValue("前:p", "it's");
  Memory.SetValue("前列:1", "");
  Memory.SetValue("stored", "s");
  const struct {
    std::string line;
    std::string LPNo;
    std::string shown;
  } cases[] = {
      {"x='「qty」', '「name」', '「empty」'", "", "x='⟦5⟧', '⟦O''Brien⟧', '⟦⟧'"},
      {"『前:p』『前列:1』『stored』", "", "⟦it''s⟧⟦⟧s"},
      {"「列:2」,「列:3」", "a\tb\t", "⟦b⟧,⟦⟧"},
      {"'「note」' ￥； '\r'", "", "'⟦a' || char(10) || 'b⟧' ; ''"},
      {"日付形式変換（「day」）, 日付形式変換（「text」）", "", "⟦2021-01-05⟧, ⟦abc⟧"},
      {"日付形式変換（「year」/1/5）, 日付形式変換（2021/1/5）", "", "⟦2021-01-05⟧, 2021-01-05"},
      {"日付形式変換（「empty」）", "", "⟦⟧"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunShown(c.line, c.LPNo), c.shown) << c.line;
}

// Markers, date markers and "￥；" are read in the script and in stored
// values only; a value that holds them is inserted as it was typed.
TEST_F(InsetTest, RequestValuesFormNoSyntaxOfLaterSteps) {
  Form({"g=G", "v=「g」", "date=日付形式変換（2021/1/5）", "paren=a）b", "semi=1￥；2"});
  Memory.SetValue("前:p", "「g」");
  Memory.SetValue("前列:9", "日付形式変換（20210105）");
  Memory.SetValue("first", "「g」 日付形式変換（20210105） ￥；");
  const struct {
    std::string line;
    std::string LPNo;
    std::string result;
  } cases[] = {
      {"'「列:1」'", "「g」\t", "'「g」'"},
      {"'「列:1」'", "「列:1」\t", "'「列:1」'"},
      {"'『前:p』' '『前列:9』'", "", "'「g」' '日付形式変換（20210105）'"},
      {"'「date」' '「semi」'", "", "'日付形式変換（2021/1/5）' '1￥；2'"},
      // The script's marker around a value: the value's "）" does not close it.
      {"'日付形式変換（「paren」）'", "", "'a）b'"},
      {"'日付形式変換（「date」）'", "", "'日付形式変換（2021-01-5）'"},
      // A stored value keeps the rules of the script's own text.
      {"『first』", "", "G 2021-01-05 ;"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line, c.LPNo), c.result) << c.line;
}

TEST_F(InsetTest, EachPassSkipsWhatItInsertedButLaterPassesSeeIt) {
  Form({"f=「g」", "g=G", "h=『m』"});
  Memory.SetValue("m", "「g」 '");
  Memory.SetValue("前:p", "it's");
  Memory.SetValue("前列:1", "col's");
  EXPECT_EQ(Run("「f」"), "「g」");
  EXPECT_EQ(Run("『m』"), "G '");
  EXPECT_EQ(Run("「h」"), "『m』");
  EXPECT_EQ(Run("『前:p』 『前列:1』 『none』"), "it''s col''s ");
}

TEST_F(InsetTest, UnclosedAndNestedMarkers) {
  Form({"a 「b=AB", "abc=X"});
  Memory.SetValue("m", "M");
  EXPECT_EQ(Run("「a 「b」"), "AB");
  EXPECT_EQ(Run("「abc"), "「abc");
  EXPECT_EQ(Run("『m』 『m 「abc」"), "M 『m X");
  EXPECT_EQ(Run("「abc」 「abc 『m』"), "X 「abc M");
}

TEST_F(InsetTest, ColumnMarkersOfTabAndCsvRows) {
  struct {
    std::string LPNo;
    std::string line;
    std::string result;
    Fields previous;  // "前列:" entries afterwards, in order
  } cases[] = {
      {"a\tb'\t", "「列:2」", "b''", {"前列:2=b'"}},
      {"a\tb\t", "[「列:3」][「列:0」][「列:x」]", "[][][]", {}},
      {"a\tb\t", "「列:01」「列:1」", "aa", {"前列:01=a", "前列:1=a"}},
      {"a\tb\t\t", "[「列:3」]", "[]", {"前列:3="}},  // CSV row: cells a, b, then one more TAB
      {"a\tb\ttail", "[「列:3」]", "[]", {}},         // text after the last TAB is no column
      {"a\tb\t", "「列: +2」", "b", {"前列: +2=b"}},
      {"a\tb\t", "「列:2", "「列:2", {}},
  };
  for (const auto& c : cases) {
    Memory.Clear();
    EXPECT_EQ(Run(c.line, c.LPNo), c.result) << c.line;
    EXPECT_EQ(Memory.Lines(), c.previous) << c.line;
  }
}

TEST_F(InsetTest, ColumnMarkerIsAFieldMarkerInRunsWithoutRow) {
  Form({"列:1:3=F", "列:1=G"});
  EXPECT_EQ(Run("「列:1」", ":3"), "F");
  EXPECT_EQ(Memory.Value("前:列:1"), "F");
  EXPECT_EQ(Run("「列:1」"), "G");
}

TEST_F(InsetTest, DatesAreConvertedAfterTheFieldsAreIn) {
  Form({"day=2021/1/5"});
  EXPECT_EQ(Run("d='日付形式変換（「day」）'"), "d='2021-01-05'");
}

TEST_F(InsetTest, MultiSelectFieldsAreMergedOnceInListOrder) {
  struct {
    Fields form;
    Fields after;
  } cases[] = {
      {{"c複数選択=red", "c複数選択=blue"}, {"c複数選択=red", "c複数選択=blue", "c=red,blue"}},
      {{"c=white", "c複数選択=red", "c複数選択=blue"},
       {"c=white,red,blue", "c複数選択=red", "c複数選択=blue"}},
      {{"c複数選択=", "c複数選択=red", "c複数選択="},
       {"c複数選択=", "c複数選択=red", "c複数選択=", "c=red,"}},
      {{"x複数選択y=1"}, {"x複数選択y=1", "xy=1"}},
  };
  for (const auto& c : cases) {
    request_.ContentFields.Clear();
    ctx_.SQLexecFirst = true;
    Form(c.form);
    Run("SELECT 1");
    EXPECT_FALSE(ctx_.SQLexecFirst);
    Run("SELECT 2");
    EXPECT_EQ(request_.ContentFields.Lines(), c.after);
  }
}

TEST_F(InsetTest, DefinitionEditorFormValuesNeverFormMarkers) {
  Form({"SQL=SQL・HTML作成", "body=SELECT 「x」 FROM 『y』 WHERE 〔z〕", "x=X"});
  Memory.SetValue("y", "Y");
  EXPECT_EQ(Run("「body」"), "SELECT 「x」 FROM 『y』 WHERE 「z」");
  EXPECT_EQ(request_.ContentFields.Value("body"), "SELECT 〔x〕 FROM ｛y｝ WHERE 〔z〕");
  // The brackets of the line itself come back on every call.
  EXPECT_EQ(Run("〔x〕"), "「x」");
}

// The editor screens save a script as it was typed: what the form sends is
// request text, so its date markers and escapes reach the stored row as they
// stand.
TEST_F(InsetTest, DefinitionEditorStoresScriptsAsTyped) {
  Form({"SQL=SQL・HTML作成",
        "body=INSERT INTO t VALUES('日付形式変換（21/1/5）')￥；\n--（「a」＝1）→次"});
  EXPECT_EQ(Run("'「body」'"),
            "'INSERT INTO t VALUES(''日付形式変換（21/1/5）'')￥；' || char(10) || "
            "'--（「a」＝1）→次'");
}

TEST_F(InsetTest, OtherDefinitionsKeepFormValuesAsTheyAre) {
  Form({"SQL=other", "body=〔z〕 「x」", "x=X"});
  EXPECT_EQ(Run("「body」"), "〔z〕 「x」");
}

TEST_F(InsetTest, PreparationRunsOnlyOnTheFirstCall) {
  ctx_.SQLexecFirst = false;
  Form({"SQL=SQL・HTML作成", "body=「x」", "c複数選択=1"});
  Run("SELECT 1");
  EXPECT_EQ(request_.ContentFields.Value("body"), "「x」");
  EXPECT_FALSE(request_.ContentFields.Has("c"));
}

TEST_F(InsetTest, EncipheredFieldsUseThePhraseOfEveryCall) {
  int calls = 0;
  SetInsetPhraseSource([&] {
    ++calls;
    return std::string("00:11:22:33:44:55");
  });
  Form({"pw:1=secret", "pw=other"});
  std::string line = Run("'「pw暗号化」'", ":1");
  std::string stored = request_.ContentFields.Value("pw暗号化:1");
  EXPECT_EQ(line, "'" + stored + "'");
  EXPECT_EQ(DecryptString(DecodeStringBase64(stored), "00:11:22:33:44:55"), "secret");
  EXPECT_EQ(Memory.Value("前:pw暗号化"), stored);
  Run("「pw暗号化」", ":1");
  EXPECT_EQ(calls, 2);
  // A missing or empty base field enciphers nothing.
  Run("「pw暗号化」", ":2");
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(request_.ContentFields.Has("pw暗号化:2"));
}

TEST_F(InsetTest, FailedEncipherEndsTheRequestNamingTheField) {
  SetInsetPhraseSource([] { return std::string(); });
  Form({"pw=secret", "pw暗号化=before"});
  try {
    Run("「pw暗号化」");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("pw暗号化"), std::string::npos);
  }
  EXPECT_EQ(request_.ContentFields.Value("pw暗号化"), "before");
}

TEST_F(InsetTest, DateMarkerAroundAValueCannotCloseItsLiteral) {
  // Found by fuzzing: cutting an eight-byte date text split a doubled
  // quotation mark of the value, which then closed the literal.
  struct {
    std::string value;
    std::string sql;
  } cases[] = {
      {"x'''x", "SELECT 'x''''''x'"},
      {"1'||'-2", "SELECT '1''||''-02'"},
      {"20240229", "SELECT '2024-02-29'"},
  };
  for (const auto& c : cases) {
    request_.ContentFields.Clear();
    Form({"v=" + c.value});
    EXPECT_EQ(Run("SELECT '日付形式変換（「v」）'"), c.sql) << c.value;
  }
}

}  // namespace
}  // namespace tavimo
