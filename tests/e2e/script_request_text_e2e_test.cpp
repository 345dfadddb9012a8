// Request text in script lines through the real binary: what a user typed is
// compared and stored as typed, and never acts as a jump line's syntax, a
// date marker or the statement escape.
#include <gtest/gtest.h>

#include "e2e/site_fixture.h"

namespace tavimo::testing {
namespace {

using Rows = std::vector<std::string>;

class ScriptRequestText : public Site {
 protected:
  void SetUp() override {
    Site::SetUp();
    if (IsSkipped()) return;
    AddTemplate("一覧表", "[＠データ＠]");
    // The author's guide's CSV recipe: an empty row and the row of column
    // names are skipped, every other row is stored.
    AddDefinition("連絡先", "", "./names.db",
                  "CREATE TABLE IF NOT EXISTS 連絡先 (名前 TEXT PRIMARY KEY, 電話 TEXT);",
                  "--（「列:1」＝）→終了\n"
                  "--（「列:1」＝名前）→終了\n"
                  "INSERT OR REPLACE INTO 連絡先 (名前, 電話) VALUES ('「列:1」', '「列:2」');\n"
                  "--終了",
                  "SELECT count(*) AS 件数 FROM 連絡先;");
    // A company is stored when one was typed, otherwise a note that none was.
    AddDefinition("取引先", "", "./names.db",
                  "CREATE TABLE IF NOT EXISTS 取引先 (会社 TEXT, 備考 TEXT);",
                  "--（「会社」≠）→登録\n"
                  "INSERT INTO 取引先 VALUES ('(未記入)', '');\n"
                  "--→終わり\n"
                  "--登録\n"
                  "INSERT INTO 取引先 VALUES ('「会社」', '「備考」');\n"
                  "--終わり",
                  "SELECT count(*) AS 件数 FROM 取引先;");
    Start();
  }

  Rows Stored(const std::string& sql) const { return QueryRows(Path("names.db"), sql); }
};

TEST_F(ScriptRequestText, CsvCellWithJumpCharactersIsStoredAsTyped) {
  RawResponse page =
      Post("/", Form({{"SQL", "連絡先"}, {"CSV列", "名前,電話\na＝a）→x,1\n山田,2\n"}}));
  EXPECT_EQ(page.status, 200);
  EXPECT_FALSE(IsErrorPage(page)) << page.body;
  EXPECT_EQ(Stored("SELECT 名前, 電話 FROM 連絡先 ORDER BY 電話"), (Rows{"a＝a）→x|1", "山田|2"}));
}

TEST_F(ScriptRequestText, CompanyNamesWithParenthesesJump) {
  for (const char* company : {"（株）山田", "山田(株)", ""}) {
    RawResponse page = Post("/", Form({{"SQL", "取引先"}, {"会社", company}, {"備考", "-"}}));
    EXPECT_EQ(page.status, 200) << company;
    EXPECT_FALSE(IsErrorPage(page)) << page.body;
  }
  EXPECT_EQ(Stored("SELECT 会社 FROM 取引先 ORDER BY rowid"),
            (Rows{"（株）山田", "山田(株)", "(未記入)"}));
}

TEST_F(ScriptRequestText, DateMarkerAndEscapeInAValueAreStoredAsTyped) {
  const std::string note = "日付形式変換（2021/1/5）￥；";
  RawResponse page = Post("/", Form({{"SQL", "取引先"}, {"会社", "山田"}, {"備考", note}}));
  EXPECT_FALSE(IsErrorPage(page)) << page.body;
  EXPECT_EQ(Stored("SELECT 備考 FROM 取引先"), Rows{note});
}

}  // namespace
}  // namespace tavimo::testing
