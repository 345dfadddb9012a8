// The input phase through the real binary: the start script, TAB and CSV
// rows with their run sequences, an uploaded CSV file, the single run, and
// the file store under "images" with its refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/site_fixture.h"
#include "platform/files.h"

namespace tavimo::testing {
namespace {

using Rows = std::vector<std::string>;

// Column a is UNIQUE, so a repeated first column fails a run; 履歴 logs the start script and the
// per-record text.
constexpr const char* kWorkTables = R"(CREATE TABLE 行(番号, a UNIQUE, b);
CREATE TABLE 履歴(内容);
)";

class SubmissionE2E : public Site {
 protected:
  void SetUp() override {
    Site::SetUp();
    // Site::SetUp skips when there is no hardware address and returns only from itself. The
    // fixture stops here so it does not use a server that was never made.
    if (IsSkipped()) return;
    ExecScript(Path("work.db"), kWorkTables);
    AddTemplate("一覧表", "[＠データ＠]");
    // Every row takes its number and its first two columns; a repeated first
    // column fails the run.
    AddDefinition("行登録", "", "./work.db", "INSERT INTO 履歴 VALUES('開始');",
                  "INSERT INTO 行 VALUES('「行番号」', '「列:1」', '「列:2」');",
                  "SELECT 番号, a, b FROM 行 ORDER BY rowid;");
    // With only x=1 sent this gives "一件 1 1 []". x is 1, 件数 is 1 from the start script's single
    // insert, and the row number is empty because no rows were sent.
    AddDefinition("一回", "", "./work.db",
                  "INSERT INTO 履歴 VALUES('開始');\nSELECT count(*) AS 件数 FROM 履歴;",
                  "INSERT INTO 履歴 VALUES('一件 「x」 『件数』 [「行番号」]');",
                  "SELECT 内容 FROM 履歴 ORDER BY rowid;");
    // The per-record script stores the uploaded file's name as sent, folder part included, e.g.
    // "dir/Photo.JPG".
    AddDefinition("写真", "", "./work.db", "INSERT INTO 履歴 VALUES('開始');",
                  "INSERT INTO 履歴 VALUES('「ファイル」');",
                  "SELECT 内容 FROM 履歴 ORDER BY rowid;");
    Start();
  }

  Rows Stored() const { return QueryRows(Path("work.db"), "SELECT * FROM 行 ORDER BY rowid"); }
  Rows History() const {
    return QueryRows(Path("work.db"), "SELECT 内容 FROM 履歴 ORDER BY rowid");
  }
};

// The blank line between the rows gets no number, so x2 is row 2. The start script runs once,
// leaving one "開始".
TEST_F(SubmissionE2E, TabRowsAreNumberedAndSkipEmptyLines) {
  RawResponse response =
      Post("/", Form({{"SQL", "行登録"}, {"TAB列", "x1\ty1\r\n\r\nx2\ty2\n"}, {"メモ", "m"}}));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body,
            "[[\"番号\",\"a\",\"b\"],[\"1\",\"x1\",\"y1\"],[\"2\",\"x2\",\"y2\"]]\n");
  EXPECT_EQ(History(), Rows{"開始"});
}

// The third row repeats the first row's key and fails. What stays shows which
// rows formed one run sequence.
TEST_F(SubmissionE2E, TabRowsCommitTogetherUnlessTheirFieldIsTheLastOne) {
  const std::string failing = "k1\tq\nk2\tq\nk1\tdup";
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> fields;
    Rows kept;
  } cases[] = {
      {"before another field: one sequence",
       {{"SQL", "行登録"}, {"TAB列", failing}, {"メモ", "m"}},
       {}},
      {"last field: a sequence per row",
       {{"SQL", "行登録"}, {"TAB列", failing}},
       {"1|k1|q", "2|k2|q"}},
      {"a second field after a first one: a sequence per row",
       {{"SQL", "行登録"}, {"前TAB列", "a1\tq"}, {"後TAB列", failing}, {"メモ", "m"}},
       {"1|a1|q", "1|k1|q", "2|k2|q"}},
  };
  // Both tables are emptied for each case, so the rows kept belong to that case alone. Before
  // another field, the three rows roll back together. As the last field, each row commits alone,
  // keeping rows 1 and 2. A second TAB field commits per row even before メモ, and its numbering
  // starts again from 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExecScript(Path("work.db"), "DELETE FROM 行;\nDELETE FROM 履歴;\n");
    RawResponse response = Post("/", Form(c.fields));
    EXPECT_TRUE(IsErrorPage(response)) << response.body;
    EXPECT_NE(response.body.find("UNIQUE constraint failed: 行.a"), std::string::npos);
    EXPECT_EQ(Stored(), c.kept);
    EXPECT_EQ(History(), Rows{"開始"}) << "the start script is a sequence of its own";
  }
}

// Empty cells are dropped and columns are taken in order. "a,,c" gives a and c, the quoted cell
// gives x,"y, and ",," still counts as row 3 with empty columns.
TEST_F(SubmissionE2E, CsvRowsGiveTheirNonEmptyCellsAsColumns) {
  RawResponse response = Post(
      "/", Form({{"SQL", "行登録"}, {"明細CSV列", "a,,c\n\"x,\"\"y\",z\n,,\n"}, {"メモ", "m"}}));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(Stored(), (Rows{"1|a|c", "2|x,\"y|z", "3||"})) << response.body;
}

TEST_F(SubmissionE2E, UploadedCsvFileBecomesTheRowsOfCsvColumns) {
  // A UTF-16 LE text: the byte-order mark, then each ASCII byte followed by a zero byte.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("u1,v1\r\nu2,v2")) utf16 += std::string{c, '\0'};
  const struct {
    const char* label;
    std::string part_name;
    std::string content;
    Rows stored;
  } cases[] = {
      {"UTF-8 with a byte-order mark",
       "CSVファイル",
       "\xEF\xBB\xBF"
       "a1,b1\r\n\r\n\"a2\",\"b,2\"\r\n   \r\n",
       {"1|a1|b1", "2|a2|b,2", "3|   |"}},
      {"UTF-16, field name in small letters", "csvファイル", utf16, {"1|u1|v1", "2|u2|v2"}},
      {"only empty lines", "CSVファイル", "\r\n\r\n\n", {}},
  };
  // The byte-order mark and empty lines drop out, but a line of blanks stays a row. The part name
  // also matches in small letters, and a file of only empty lines stores nothing without an error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExecScript(Path("work.db"), "DELETE FROM 行;\n");
    RawResponse response =
        PostMultipart("/", {{"SQL", "行登録"}, {c.part_name, c.content, "list.csv"}});
    EXPECT_EQ(response.status, 200);
    EXPECT_FALSE(IsErrorPage(response)) << response.body;
    EXPECT_EQ(Stored(), c.stored);
  }
}

// The only field, x, is not a record field, so the per-record script runs once.
TEST_F(SubmissionE2E, FormWithoutRecordFieldsRunsThePerRecordScriptOnceAfterTheStartScript) {
  RawResponse once = Post("/", Form({{"SQL", "一回"}, {"x", "1"}}));
  EXPECT_EQ(once.body, "[[\"内容\"],[\"開始\"],[\"一件 1 1 []\"]]\n");

  // A "CSVファイル" field without a file counts as multi-record input: no run.
  Post("/", Form({{"SQL", "一回"}, {"CSVファイル", ""}}));
  EXPECT_EQ(History(), (Rows{"開始", "一件 1 1 []", "開始"}));
}

class FileStoreE2E : public SubmissionE2E {
 protected:
  void SetUp() override {
    SubmissionE2E::SetUp();
    if (IsSkipped()) return;
    // "images/sub" is the target folder that exists; "x" lies outside "images" as the place the
    // escape attempts aim for.
    std::filesystem::create_directories(Path("images/sub"));
    std::filesystem::create_directories(Path("x"));
  }

  RawResponse Upload(std::vector<FormPart> fields, const std::string& file_name,
                     const std::string& content) {
    // The SQL field goes first and the file part last. The list is a copy, so the caller's vector
    // is unchanged.
    fields.insert(fields.begin(), {"SQL", "写真"});
    fields.push_back({"ファイル", content, file_name});
    return PostMultipart("/", fields);
  }
};

// Renaming by コード takes A001 from that field, drops the uploaded name's folder and lowers the
// extension. Without renaming, the name is kept with its case.
TEST_F(FileStoreE2E, StoresRenamesAndDeletesUnderImages) {
  RawResponse renamed = Upload({{"パス", "sub"}, {"コード", "A001"}, {"ファイル名変更", "コード"}},
                               "dir/Photo.JPG", "jpeg1");
  EXPECT_FALSE(IsErrorPage(renamed)) << renamed.body;
  EXPECT_EQ(ReadFile("images/sub/A001.jpg"), "jpeg1");

  Upload({{"パス", "sub"}}, "Photo.JPG", "jpeg2");
  EXPECT_EQ(ReadFile("images/sub/Photo.JPG"), "jpeg2");
  EXPECT_EQ(History(), (Rows{"開始", "dir/Photo.JPG", "開始", "Photo.JPG"}));

  // A file named "削除" with the renamed target deletes images/sub/A001.jpg and stores nothing under
  // its own name.
  RawResponse deleted = Upload({{"パス", "sub"}, {"コード", "A001"}, {"ファイル名変更", "コード"}},
                               "削除.jpg", "any");
  EXPECT_FALSE(IsErrorPage(deleted)) << deleted.body;
  EXPECT_FALSE(FileExists(Path("images/sub/A001.jpg")));
  EXPECT_FALSE(FileExists(Path("images/sub/削除.jpg")));
  EXPECT_EQ(ReadFile("images/sub/Photo.JPG"), "jpeg2");
}

TEST_F(FileStoreE2E, RefusedPathsGiveTheErrorPageAndTouchNothing) {
  WriteFile(Path("x/削除.txt"), "keep");
  const struct {
    std::vector<FormPart> fields;
    std::string file_name;
  } cases[] = {
      {{{"パス", "../x"}}, "Photo.JPG"},
      {{{"パス", "sub/../../x"}}, "Photo.JPG"},
      {{{"パス", "/etc"}}, "Photo.JPG"},
      {{{"パス", "sub"}, {"コード", "../x/escape"}, {"ファイル名変更", "コード"}}, "Photo.JPG"},
      {{{"パス", "../x"}}, "削除.txt"},
      {{{"パス", "nosuch"}}, "Photo.JPG"},  // folders are never created
  };
  // Each refusal answers 200 with the error page. The start script still runs, as the single "開始"
  // per case shows, but no record does.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.front().content + " " + c.file_name);
    RawResponse response = Upload(c.fields, c.file_name, "bytes");
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(IsErrorPage(response)) << response.body;
  }
  EXPECT_EQ(ReadFile("x/削除.txt"), "keep");
  EXPECT_FALSE(FileExists(Path("x/Photo.JPG")));
  EXPECT_FALSE(FileExists(Path("x/escape.jpg")));
  EXPECT_FALSE(FileExists(Path("images/etc/Photo.JPG")));
  EXPECT_FALSE(std::filesystem::exists(Path("images/nosuch")));
  EXPECT_EQ(History(), Rows(std::size(cases), "開始"))
      << "the start script's work stays; no record ran";
}

}  // namespace
}  // namespace tavimo::testing
