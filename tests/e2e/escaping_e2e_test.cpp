// What request values and stored data become in the bytes of a page: text,
// never markup; and CSV text that a browser never renders as a page.
#include <gtest/gtest.h>

#include "e2e/site_fixture.h"

namespace tavimo::testing {
namespace {

constexpr const char* kMarkup = "<img src=x onerror=alert(1)>";
constexpr const char* kMarkupInJson = R"(\u003cimg src=x onerror=alert(1)\u003e)";

std::string ContentTypeOf(const RawResponse& response) {
  const std::string field = "\r\nContent-Type: ";
  size_t at = response.head.find(field);
  if (at == std::string::npos) return "(none)";
  at += field.size();
  return response.head.substr(at, response.head.find("\r\n", at) - at);
}

class Escaping : public Site {
 protected:
  void SetUp() override {
    Site::SetUp();
    if (IsSkipped()) return;
    ExecScript(Path("shop.db"), "CREATE TABLE 商品(コード, 品名);\n");
    ExecStatement(
        Path("shop.db"),
        "INSERT INTO 商品 VALUES('A1', '<img src=x onerror=alert(1)>'), ('A2', 'a&b\u2028c');");
    AddTemplate("一覧表", "「q」|『前:品名』|『表』|＠HTML＠|＠SQL＠|[＠データ＠]");
    AddTemplate("SQL不明", "<p>＠SQL＠</p>");
    AddTemplate("帳票", "「題」|『前:品名』|[＠データ＠]");
    const std::string list = "SELECT コード, 品名 FROM 商品 ORDER BY コード;\nSELECT '<td>' AS 表;";
    for (const char* name : {"一覧", "一覧JSON", "HTML編集"}) {
      AddDefinition(name, "", "./shop.db", "", "", list);
    }
    AddDefinition("登録", "", "./shop.db", "", "INSERT INTO 商品 VALUES('「コード」', '「品名」');",
                  "SELECT コード, 品名 FROM 商品 WHERE コード = 'B1';\nSELECT '<td>' AS 表;");
    Start();
  }
};

// The query value, the template name and the definition name are escaped;
// a Memory value that a SELECT made goes in as it stands; stored values go
// into the list as JSON strings without "<", ">" or "&".
TEST_F(Escaping, RequestValuesAndStoredValuesNeverBecomeMarkup) {
  RawResponse page = Get("/?SQL=" + Encode("一覧") + "&q=" + Encode("<script>x('1')</script>") +
                         "&HTML=" + Encode(std::string("\"") + kMarkup));
  EXPECT_EQ(ContentTypeOf(page), "text/html");
  EXPECT_EQ(page.body,
            "&lt;script&gt;x(&#39;1&#39;)&lt;/script&gt;||<td>|"
            "&quot;&lt;img src=x onerror=alert(1)&gt;|一覧|"
            "[[\"コード\",\"品名\"],[\"A1\",\"" +
                std::string(kMarkupInJson) + "\"],[\"A2\",\"a\\u0026b\\u2028c\"]]\n");

  RawResponse json = Get("/?SQL=" + Encode("一覧JSON"));
  EXPECT_EQ(ContentTypeOf(json), "text/html");
  EXPECT_NE(json.body.find("[{\"コード\":\"A1\",\"品名\":\"" + std::string(kMarkupInJson) +
                           "\"},{\"コード\":\"A2\",\"品名\":\"a\\u0026b\\u2028c\"}]"),
            std::string::npos)
      << json.body;
}

// The display's SELECT leaves the first row's columns in Memory; a link
// that names one in a field value shows the name, never the stored value.
TEST_F(Escaping, RequestValuesNeverBecomeMemoryMarkers) {
  for (const char* marker : {"『品名』", "<b>『品名』</b>"}) {
    RawResponse page = Get("/?SQL=" + Encode("一覧") + "&q=" + Encode(marker));
    EXPECT_TRUE(page.body.starts_with(EscapeHtmlValue(marker) + "||<td>|")) << page.body;
    EXPECT_EQ(page.body.find(kMarkup), std::string::npos) << page.body;
  }
}

// A link from any site may carry slot texts: they show as typed, and the
// page's own slot gets the stored data, which stays inside its script.
TEST_F(Escaping, RequestValuesNeverFillPageSlots) {
  ExecScript(Path("shop.db"),
             "CREATE TABLE メモ(本文);\nINSERT INTO メモ VALUES('x onfocus=alert(1) y');\n");
  AddDefinition("メモ一覧", "", "./shop.db", "", "", "SELECT 本文 FROM メモ;");
  AddTemplate("検索",
              "<input value=\"「q」\"><script>var d=[＠データ＠];</script>|＠HTML＠|＠Port＠");
  const std::string data = R"(["本文"],["x onfocus=alert(1) y"])";
  const std::string port = std::to_string(server_->port());
  for (const std::string slot : {"＠データ＠", "＠所属＠＠メニュー＠", "＠SQL＠＠Port＠＠HTML＠"}) {
    RawResponse page =
        Get("/?SQL=" + Encode("メモ一覧") + "&HTML=" + Encode("検索") + "&q=" + Encode(slot));
    EXPECT_EQ(page.body, "<input value=\"" + slot + "\"><script>var d=[" + data +
                             "];</script>|検索|" + port + "\n");
  }
  // A template name is request text too: the fallback template shows it as
  // typed.
  RawResponse named = Get("/?SQL=" + Encode("メモ一覧") + "&HTML=" + Encode("＠Port＠"));
  EXPECT_NE(named.body.find("|＠Port＠|メモ一覧|"), std::string::npos) << named.body;
}

// A stored value holding a slot text gets the name that a link asked for;
// a backslash in that name never ends the stored value's string, so the next
// stored value cannot run as script.
TEST_F(Escaping, RequestNamesCannotEndAStoredString) {
  ExecScript(Path("shop.db"),
             "CREATE TABLE メモ(本文);\n"
             "INSERT INTO メモ VALUES('＠HTML＠'), ('+alert(1)]]//');\n");
  AddDefinition("メモ一覧", "", "./shop.db", "", "", "SELECT 本文 FROM メモ ORDER BY rowid;");
  AddTemplate("\\", "<script>var d=[＠データ＠];</script>");
  RawResponse page = Get("/?SQL=" + Encode("メモ一覧") + "&HTML=" + Encode("\\"));
  EXPECT_EQ(page.body, R"(<script>var d=[["本文"],["&#92;"],["+alert(1)]]//"]];</script>)"
                       "\n");
}

TEST_F(Escaping, UnknownDefinitionNameIsEscaped) {
  RawResponse page = Get("/?SQL=" + Encode(std::string("'") + kMarkup));
  EXPECT_EQ(page.body, "<p>&#39;&lt;img src=x onerror=alert(1)&gt;</p>\n");
}

// A numbered record's field reaches the page through 『前:品名』 escaped,
// and the database as typed.
TEST_F(Escaping, SubmittedRecordValuesAreEscapedInThePage) {
  RawResponse page =
      Post("/", "SQL=" + Encode("登録") + "&" + Encode("行番号:1") + "=&" + Encode("コード:1") +
                    "=B1&" + Encode("品名:1") + "=" + Encode("<i>'&'</i>"));
  EXPECT_EQ(page.body,
            "|&lt;i&gt;&#39;&amp;&#39;&lt;/i&gt;|<td>|一覧表|登録|"
            "[[\"コード\",\"品名\"],[\"B1\",\"\\u003ci\\u003e'\\u0026'\\u003c/i\\u003e\"]]\n");
  EXPECT_EQ(QueryRows(Path("shop.db"), "SELECT 品名 FROM 商品 WHERE コード = 'B1'"),
            std::vector<std::string>{"<i>'&'</i>"});
}

// CSV text goes out as CSV, unchanged; the template-only mode, which wins
// over CSV mode, stays HTML.
TEST_F(Escaping, CsvModeAnswersAsCsv) {
  RawResponse csv = Get("/?SQL=" + Encode("一覧") + "&HTML=qx7");
  EXPECT_EQ(ContentTypeOf(csv), "text/csv; charset=utf-8");
  EXPECT_NE(csv.body.find("[\"コード\",\"品名\"\n\"A1\",\"" + std::string(kMarkup) +
                          "\"\n\"A2\",\"a&b\u2028c\"]"),
            std::string::npos)
      << csv.body;

  RawResponse editor = Get("/?SQL=" + Encode("HTML編集") + "&HTML=QX7");
  EXPECT_EQ(ContentTypeOf(editor), "text/html");
}

// A CSV download holds request values as they were typed; a page shows them
// as text.
TEST_F(Escaping, CsvModeKeepsRequestValuesAsTyped) {
  const std::string form = Form({{"SQL", "登録"},
                                 {"HTML", "帳票"},
                                 {"題", "R&D"},
                                 {"行番号:1", ""},
                                 {"コード:1", "B1"},
                                 {"品名:1", "<i>'&'</i>"}});
  RawResponse csv = Post("/?HTML=QX7", form);
  EXPECT_EQ(ContentTypeOf(csv), "text/csv; charset=utf-8");
  EXPECT_TRUE(csv.body.starts_with("R&D|<i>'&'</i>|[\"コード\",\"品名\"\n\"B1\",\"<i>'&'</i>\"]"))
      << csv.body;

  RawResponse page = Post("/", form);
  EXPECT_EQ(ContentTypeOf(page), "text/html");
  EXPECT_TRUE(page.body.starts_with("R&amp;D|&lt;i&gt;&#39;&amp;&#39;&lt;/i&gt;|[")) << page.body;
}

}  // namespace
}  // namespace tavimo::testing
