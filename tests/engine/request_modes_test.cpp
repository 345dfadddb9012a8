/*
 * Tests how a request's mode is chosen. ChooseOutputMode picks the output format from the SQL and
 * HTML query fields, CopiesQueryToForm and IsTabsetMode look for keywords, InputDefinition and
 * IsSubmission decide whether an input phase runs, and IsLocalClient recognises the local host.
 * Requests are built from query and form fields alone, and each table row is printed when its
 * check fails.
 */
#include "engine/request_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavimo {
namespace {

// An empty argument leaves the field unset rather than set to "", and form adds a SQL field to the
// form fields.
Request RequestWith(std::string query_sql, std::string query_html, bool form = false) {
  Request request;
  if (!query_sql.empty()) request.QueryFields.SetValue("SQL", query_sql);
  if (!query_html.empty()) request.QueryFields.SetValue("HTML", query_html);
  if (form) request.ContentFields.SetValue("SQL", "登録");
  return request;
}

TEST(ChooseOutputModeTest, FirstPassingTestWins) {
  struct Case {
    std::string sql, html;
    OutputMode mode;
  };
  // The rows show the order of the tests: SQL exactly "HTML編集" wins over QX7 in HTML, json in the
  // SQL in either letter case wins over QX7, and QX7 anywhere in the HTML value in any letter case
  // gives kCSV.
  const Case cases[] = {
      {"", "", OutputMode::kHTML},
      {"一覧", "一覧表", OutputMode::kHTML},
      {"HTML編集", "", OutputMode::kTemplateOnly},
      {"html編集", "", OutputMode::kHTML},  // letter case counts for HTML編集
      {"HTML編集", "QX7", OutputMode::kTemplateOnly},
      {"在庫json", "", OutputMode::kJSON},
      {"JSON", "QX7", OutputMode::kJSON},
      {"在庫", "qx7", OutputMode::kCSV},
      {"在庫", "帳票QX7用", OutputMode::kCSV},
      {"ｊｓｏｎ", "", OutputMode::kHTML},  // full-width letters are not ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseOutputMode(RequestWith(c.sql, c.html)), c.mode) << c.sql << " / " << c.html;
  }
}

TEST(KeywordTest, QX7CopyNeedsTheExactKeywordAndNoFormFields) {
  // Unlike ChooseOutputMode, the copy needs HTML to be QX7 as a whole, in any letter case, and any
  // form field stops it.
  EXPECT_TRUE(CopiesQueryToForm(RequestWith("一覧", "qx7")));
  EXPECT_TRUE(CopiesQueryToForm(RequestWith("", "QX7")));
  EXPECT_FALSE(CopiesQueryToForm(RequestWith("一覧", "QX7", /*form=*/true)));
  EXPECT_FALSE(CopiesQueryToForm(RequestWith("一覧", "QX7A")));
  EXPECT_FALSE(CopiesQueryToForm(RequestWith("一覧", "")));
}

TEST(KeywordTest, TabsetInAnyLetterCase) {
  // TABSET is looked for in the SQL field only, in any letter case and at either end; a blank
  // inside breaks it.
  EXPECT_TRUE(IsTabsetMode(RequestWith("在庫TABSET", "")));
  EXPECT_TRUE(IsTabsetMode(RequestWith("tabset在庫", "")));
  EXPECT_FALSE(IsTabsetMode(RequestWith("TAB SET", "")));
  EXPECT_FALSE(IsTabsetMode(RequestWith("", "TABSET")));
}

// The input phase runs only for requests that the cross-origin check treats
// as submissions, and the "QX7" copy does not change the decision.
TEST(SubmissionTest, EveryRequestWithAnInputPhaseIsASubmission) {
  struct Case {
    std::vector<std::string> query, form;
    std::string input;
    bool submission;
  };
  // A TABSET query SQL defines the input even beside a form SQL; otherwise the form's SQL does, or
  // the query's SQL when the QX7 copy applies. Any form field or a copy makes a submission, even
  // when the definition is empty.
  const Case cases[] = {
      {{}, {}, "", false},
      {{"SQL=一覧"}, {}, "", false},
      {{"SQL=一覧", "HTML=帳票"}, {}, "", false},
      {{"SQL=消すTABSET"}, {}, "消すTABSET", true},
      {{"SQL=消すtabset", "HTML=一覧表"}, {}, "消すtabset", true},
      {{"SQL=消すTABSET"}, {"SQL=登録"}, "消すTABSET", true},
      {{"SQL=一覧", "HTML=qx7"}, {}, "一覧", true},
      {{"HTML=QX7"}, {}, "", true},
      {{"SQL=一覧"}, {"SQL=登録"}, "登録", true},
      {{}, {"品名=x"}, "", true},
      {{"SQL=一覧", "HTML=QX7"}, {"品名=x"}, "", true},
  };
  for (const Case& c : cases) {
    Request request;
    // Add takes a "name=value" line, the form the cases are written in.
    for (const std::string& line : c.query) request.QueryFields.Add(line);
    for (const std::string& line : c.form) request.ContentFields.Add(line);
    const std::string label = ::testing::PrintToString(c.query) + ::testing::PrintToString(c.form);
    EXPECT_EQ(InputDefinition(request), c.input) << label;
    EXPECT_EQ(IsSubmission(request), c.submission) << label;
    // The copy is made here as a caller would, replacing the form fields with the query fields;
    // both answers must stay the same after it.
    if (CopiesQueryToForm(request)) {
      request.ContentFields = request.QueryFields;
      EXPECT_EQ(InputDefinition(request), c.input) << label << " after the copy";
      EXPECT_TRUE(IsSubmission(request)) << label << " after the copy";
    }
  }
}

TEST(KeywordTest, LocalClient) {
  // Only the exact loopback address and the host name in any letter case count; another loopback
  // address or an empty one does not.
  EXPECT_TRUE(IsLocalClient("127.0.0.1"));
  EXPECT_TRUE(IsLocalClient("LocalHost"));
  EXPECT_FALSE(IsLocalClient("127.0.0.2"));
  EXPECT_FALSE(IsLocalClient("192.168.1.5"));
  EXPECT_FALSE(IsLocalClient(""));
}

}  // namespace
}  // namespace tavimo
