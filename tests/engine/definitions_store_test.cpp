/*
 * Tests for GetVADoda as it reads definitions from "VADoda.db" in the program folder. An SQL-kind
 * lookup returns three lines (the resolved database path, the 暗号化 value and the chosen script) or
 * nothing. An HTML lookup returns one template line. A MENU lookup returns no lines but fills the
 * context's Menu names and rows. Each test builds the database directly through Exec with plain
 * SQLite, then calls GetVADoda through the fixture's ctx_.
 */
#include "engine/definitions_store.h"

#include <gtest/gtest.h>

#include "engine/engine_test_db.h"
#include "platform/files.h"

namespace tavimo {
namespace {

using testing::Exec;
using testing::FailureMessage;
using Lines = std::vector<std::string>;

// Holds every column an SQL-kind lookup can read. AddDefinition fills them in this declared order,
// so 暗号化 always gets '有' and 備考 always gets 'x'.
const char kCreateSQL[] =
    "CREATE TABLE SQL(名称, 実行権限, データベース, 暗号化, 入力開始時のSQL文等, "
    "入力一件分のSQL文等, 表示用のSQL文等, 備考)";

class DefinitionsStoreTest : public testing::EngineFolderTest {
 protected:
  std::string vadoda() const { return Folder + "VADoda.db"; }

  // A definition whose three scripts are all `script`.
  void AddDefinition(const std::string& name, const std::string& rights, const std::string& path,
                     const std::string& script) {
    // The arguments are spliced in as SQL expressions, so callers pass quoted literals, NULL or
    // expressions such as char(10). For example, a name of "'open'" stores the text open.
    Exec(vadoda(), {"INSERT INTO SQL VALUES(" + name + ", " + rights + ", " + path + ", '有', " +
                    script + ", " + script + ", " + script + ", 'x')"});
  }

  // With the default column, the third returned line is the 表示用のSQL文等 script. A refused group or a
  // missing name gives an empty list.
  Lines Definition(const std::string& name, const std::string& org,
                   const std::string& column = "表示用のSQL文等") {
    return GetVADoda(ctx_, "SQL", name, column, org);
  }

  Request request_;
  Response response_{[](std::string_view) {}};
  // Members are built in declaration order, so request_ and response_ exist before ctx_ refers to
  // them. The response discards whatever is written to it.
  CGIContext ctx_{request_, response_};
};

// One request reads through one connection, and still sees every committed
// change and a file put in place of "VADoda.db" between its reads.
TEST_F(DefinitionsStoreTest, ReadsFollowChangesAndAReplacedFile) {
  Exec(vadoda(), {"CREATE TABLE HTML(名称, 内容)", "INSERT INTO HTML VALUES('t', 'one')"});
  EXPECT_EQ(GetVADoda(ctx_, "HTML", "t", "", ""), Lines{"one"});
  Exec(vadoda(), {"UPDATE HTML SET 内容 = 'two'"});
  EXPECT_EQ(GetVADoda(ctx_, "HTML", "t", "", ""), Lines{"two"});
  const std::string replacement = Folder + "replacement.db";
  Exec(replacement, {"CREATE TABLE HTML(名称, 内容)", "INSERT INTO HTML VALUES('t', 'three')"});
  // The rename puts a different file under the same name, so "three" is only seen if the lookup
  // follows the name rather than the file it first opened.
  ASSERT_TRUE(RenameFile(replacement, vadoda()));
  EXPECT_EQ(GetVADoda(ctx_, "HTML", "t", "", ""), Lines{"three"});
}

// Rights match when org is any contiguous piece of the rights text, compared case-sensitively.
// Empty or NULL rights admit every group, including an empty one; non-empty rights refuse an empty
// org.
TEST_F(DefinitionsStoreTest, RightsAreAContiguousPieceOfTheRightsText) {
  Exec(vadoda(), {kCreateSQL});
  AddDefinition("'open'", "''", "'a.db'", "'SELECT 1;'");
  AddDefinition("'null'", "NULL", "'a.db'", "'SELECT 1;'");
  AddDefinition("'two'", "'営業部,Sales'", "'a.db'", "'SELECT 1;'");
  struct Case {
    const char* name;
    const char* org;
    bool runs;
  };
  const Case cases[] = {
      {"open", "", true},       {"open", "誰でも", true}, {"null", "", true},
      {"two", "営業部", true},  {"two", "Sales", true},   {"two", "営業", true},
      {"two", "部,S", true},    {"two", "sales", false},  {"two", "", false},
      {"two", "経理部", false},
  };
  for (const Case& c : cases) {
    // Three lines mean the definition was granted; none means it was refused.
    EXPECT_EQ(Definition(c.name, c.org).size(), c.runs ? 3u : 0u) << c.name << " / " << c.org;
  }
}

TEST_F(DefinitionsStoreTest, DefinitionLinesAndBlankScripts) {
  Exec(vadoda(), {kCreateSQL});
  // A script made only of spaces, tab, CR and LF counts as blank and gives no lines, like a NULL
  // script.
  AddDefinition("'blank'", "NULL", "'a.db'", "' ' || char(9) || char(13) || char(10) || ' '");
  AddDefinition("'nullscript'", "NULL", "'a.db'", "NULL");
  AddDefinition("'lead'", "NULL", "'./data/b.db'", "char(10) || '  SELECT 1;' || char(10)");
  // This is a second row under the same name. The expectation below returns the row inserted
  // first.
  AddDefinition("'lead'", "NULL", "'second.db'", "'SELECT 2;'");

  EXPECT_EQ(Definition("blank", "g"), Lines{});
  EXPECT_EQ(Definition("nullscript", "g"), Lines{});
  // Only the leading "./" is rewritten to Folder. The script's own newlines and indentation come
  // back untouched; trimming only decides blankness.
  EXPECT_EQ(Definition("lead", "g"), (Lines{Folder + "data/b.db", "有", "\n  SELECT 1;\n"}));
  EXPECT_EQ(Definition("missing", "g"), Lines{});
}

// Only a path beginning with "./" gets the program folder. An inner "./", "../", a bare name, an
// absolute path and the empty text all pass through unchanged.
TEST_F(DefinitionsStoreTest, OnlyALeadingDotSlashMeansTheProgramFolder) {
  Exec(vadoda(), {kCreateSQL});
  const std::pair<std::string, std::string> cases[] = {
      {"./x.db", Folder + "x.db"},
      {"./sub/./x.db", Folder + "sub/./x.db"},
      {"x.db", "x.db"},
      {"../x.db", "../x.db"},
      {"/srv/data/x.db", "/srv/data/x.db"},
      {"a/./x.db", "a/./x.db"},
      {"", ""},
  };
  int n = 0;
  for (const auto& [stored, expected] : cases) {
    // Each case gets its own name (d1, d2, ...) so that the earlier row with the same name is not
    // found first.
    const std::string name = std::string("d").append(std::to_string(++n));
    AddDefinition("'" + name + "'", "NULL", "'" + stored + "'", "'SELECT 1;'");
    EXPECT_EQ(Definition(name, "g").at(0), expected) << stored;
  }
}

// Quotes in names and groups are matched as literal text. An empty name finds the row named '' and
// not the NULL-named one.
TEST_F(DefinitionsStoreTest, NamesAndGroupsAreBoundNotSpliced) {
  Exec(vadoda(), {kCreateSQL, "CREATE TABLE メニュー(所属, 親, 子, 孫)",
                  "INSERT INTO メニュー VALUES('g', 1, 1, 1)"});
  AddDefinition("'a'", "NULL", "'a.db'", "'SELECT 1;'");
  AddDefinition("''", "NULL", "'empty.db'", "'SELECT 1;'");
  AddDefinition("NULL", "NULL", "'null.db'", "'SELECT 1;'");

  EXPECT_EQ(Definition("x' OR '1'='1", "g"), Lines{});
  EXPECT_EQ(Definition("a'; DROP TABLE SQL; --", "g"), Lines{});
  EXPECT_EQ(Definition("", "g").at(0), "empty.db");
  // The メニュー table does hold a row for group 'g', yet this quoted group text matches nothing, so
  // no column names are filled in.
  GetVADoda(ctx_, "MENU", "", "", "x' OR '1'='1");
  EXPECT_TRUE(ctx_.Menu.Names.empty());
  // The SQL table still exists after the lookup of the text containing DROP.
  EXPECT_EQ(Definition("a", "g").size(), 3u);
}

// Missing tables give empty results rather than failures, and they leave the menu untouched.
TEST_F(DefinitionsStoreTest, MissingTablesAndUnknownKindsGiveNothing) {
  Exec(vadoda(), {"CREATE TABLE other(x)"});
  EXPECT_EQ(Definition("a", "g"), Lines{});
  EXPECT_EQ(GetVADoda(ctx_, "HTML", "一覧表", "", ""), Lines{});
  EXPECT_EQ(GetVADoda(ctx_, "MENU", "", "", "g"), Lines{});
  EXPECT_TRUE(ctx_.Menu.Names.empty());
  EXPECT_TRUE(ctx_.Menu.Rows.empty());

  // Kinds compare exactly and open no database: a folder without one would fail.
  Folder = folder_.path() + "/missing/";
  for (const char* kind : {"sql", "Html", "menu", "", "TEMPLATE"}) {
    EXPECT_EQ(GetVADoda(ctx_, kind, "a", "表示用のSQL文等", "g"), Lines{}) << kind;
  }
  EXPECT_NE(FailureMessage([&] { GetVADoda(ctx_, "SQL", "a", "表示用のSQL文等", "g"); }),
            "(no failure)");
}

// Columns are read in this order: 実行権限, then the requested script column, then データベース, then 暗号化.
// The first missing one is named in the Failure. The HTML kind needs 内容.
TEST_F(DefinitionsStoreTest, AMissingNeededColumnFailsInLookupOrder) {
  Exec(vadoda(), {"CREATE TABLE SQL(名称, 実行権限, 表示用のSQL文等)",
                  "INSERT INTO SQL VALUES('norights', NULL, 'SELECT 1;')",
                  "CREATE TABLE HTML(名称, 本文)", "INSERT INTO HTML VALUES('t', 'x')"});
  EXPECT_EQ(FailureMessage([&] { Definition("norights", "g"); }),
            "Field not found : \"データベース\"");
  EXPECT_EQ(FailureMessage([&] { Definition("norights", "g", "入力開始時のSQL文等"); }),
            "Field not found : \"入力開始時のSQL文等\"");
  EXPECT_EQ(FailureMessage([&] { GetVADoda(ctx_, "HTML", "t", "", ""); }),
            "Field not found : \"内容\"");

  Exec(vadoda(), {"DROP TABLE SQL", "CREATE TABLE SQL(名称, 表示用のSQL文等)",
                  "INSERT INTO SQL VALUES('x', 'SELECT 1;')"});
  EXPECT_EQ(FailureMessage([&] { Definition("x", "g"); }), "Field not found : \"実行権限\"");

  // A refused group never reaches the missing script column.
  Exec(vadoda(), {"DROP TABLE SQL", "CREATE TABLE SQL(名称, 実行権限)",
                  "INSERT INTO SQL VALUES('r', '経理')"});
  // The group is refused from the 実行権限 text alone, before the absent script column is read.
  EXPECT_EQ(Definition("r", "営業"), Lines{});
  EXPECT_EQ(FailureMessage([&] { Definition("r", "経理"); }),
            "Field not found : \"表示用のSQL文等\"");
}

// A template is a single line holding its newlines. Empty and NULL content both give one empty
// line; a missing name gives none.
TEST_F(DefinitionsStoreTest, TemplatesAreOneLineEvenWhenEmpty) {
  Exec(vadoda(), {"CREATE TABLE HTML(名称, 内容)",
                  "INSERT INTO HTML VALUES('一覧表', '<p>' || char(10) || '＠データ＠</p>')",
                  "INSERT INTO HTML VALUES('空', '')", "INSERT INTO HTML VALUES('NULL', NULL)"});
  EXPECT_EQ(GetVADoda(ctx_, "HTML", "一覧表", "", ""), Lines{"<p>\n＠データ＠</p>"});
  EXPECT_EQ(GetVADoda(ctx_, "HTML", "空", "", ""), Lines{""});
  EXPECT_EQ(GetVADoda(ctx_, "HTML", "NULL", "", ""), Lines{""});
  EXPECT_EQ(GetVADoda(ctx_, "HTML", "ない", "", ""), Lines{});
}

TEST_F(DefinitionsStoreTest, MenuRowsOfTheGroupInMenuOrder) {
  Exec(vadoda(), {"CREATE TABLE メニュー(名前, 所属, 親, 子, 孫)",
                  "INSERT INTO メニュー VALUES('c', 'g', 2, 1, 1)",
                  "INSERT INTO メニュー VALUES('b', 'g', 1, 2, 1)",
                  "INSERT INTO メニュー VALUES('other', 'h', 0, 0, 0)",
                  "INSERT INTO メニュー VALUES(NULL, 'g', 1, 1, 2)",
                  "INSERT INTO メニュー VALUES('a', 'g', 1, 1, 1)"});
  EXPECT_EQ(GetVADoda(ctx_, "MENU", "", "", "g"), Lines{});
  // Names hold the メニュー table's column names in table order.
  EXPECT_EQ(ctx_.Menu.Names, (Lines{"名前", "所属", "親", "子", "孫"}));
  // Rows are the group's rows sorted by 親, then 子, then 孫, with numbers as text and NULL as "".
  // For example, NULL-named (1,1,2) sorts between a (1,1,1) and b (1,2,1).
  const std::vector<Lines> expected = {{"a", "g", "1", "1", "1"},
                                       {"", "g", "1", "1", "2"},
                                       {"b", "g", "1", "2", "1"},
                                       {"c", "g", "2", "1", "1"}};
  EXPECT_EQ(ctx_.Menu.Rows, expected);

  CGIContext other(request_, response_);
  // With no matching row, a fresh context receives neither names nor rows.
  GetVADoda(other, "MENU", "", "", "nobody");
  EXPECT_TRUE(other.Menu.Names.empty());
  EXPECT_TRUE(other.Menu.Rows.empty());
}

TEST_F(DefinitionsStoreTest, EachCallSeesTheDatabaseAsItIsThen) {
  Exec(vadoda(), {kCreateSQL});
  // An absent name is not remembered: the row added next is found by the following call.
  EXPECT_EQ(Definition("late", "g"), Lines{});
  AddDefinition("'late'", "NULL", "'a.db'", "'SELECT 1;'");
  EXPECT_EQ(Definition("late", "g").size(), 3u);
}

}  // namespace
}  // namespace tavimo
