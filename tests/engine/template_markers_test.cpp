#include "engine/template_markers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "server/process_state.h"
#include "support/marked_text_notation.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

namespace fs = std::filesystem;

// A fresh installation folder with an empty "include" folder, used as Folder.
class InsetHTMLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root_ / "include");
    saved_folder_ = Folder;
    Folder = temp_.path();
    Memory.Clear();
  }
  void TearDown() override {
    Folder = saved_folder_;
    Memory.Clear();
  }

  void Include(const std::string& name, const std::string& bytes) {
    fs::path path = root_ / "include" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Expand(const std::string& text) { return InsetHTML(ctx_, text).text; }

  testing::TempFolder temp_;
  const fs::path root_ = temp_.path();
  std::string saved_folder_;
  Request request_;
  Response response_{[](std::string_view) {}};
  CGIContext ctx_{request_, response_};
};

struct PageCase {
  std::string in;
  std::string out;
};

TEST_F(InsetHTMLTest, IncludeFiles) {
  Include("x", "one");
  Include("self", "S【self】");
  Include("a", "a1【b】a2");
  Include("b", "b1【a】b2");
  Include("crlf", "l1\r\nl2\r\n");
  Include("cr", "l1\rl2");
  Include("bom",
          "\xEF\xBB\xBF"
          "text");
  Include("utf16le", std::string("\xFF\xFE"
                                 "a\0\x42\x30\n\0",
                                 8));
  Include("utf16be", std::string("\xFE\xFF\0a\xD8\x3D\xDE\x00", 8));
  Include("empty", "");
  Include("sub/part", "P");
  fs::create_directory(root_ / "include" / "dir");
  std::ofstream(root_ / "outside") << "secret";
  fs::create_symlink(root_ / "include" / "x", root_ / "include" / "link");
  const PageCase cases[] = {
      {"plain <p>text</p>", "plain <p>text</p>"},
      {"A【x】B", "Aone\nB"},
      {"【x】【x】", "one\none\n"},
      {"【self】", "S\n"},
      {"【a】", "a1b1b2\na2\n"},
      {"【crlf】|【cr】", "l1\nl2\n|l1\nl2\n"},
      {"【bom】", "text\n"},
      {"【utf16le】", "aあ\n"},
      {"【utf16be】", "a😀\n"},
      {"[【empty】]", "[]"},
      {"【sub/part】", "P\n"},
      {"[【】][【dir】][【missing】]", "[][][]"},
      {"【link】", "one\n"},
      {"[【../outside】][【sub/../x】][【" + root_.string() + "/outside】]", "[][][]"},
      {"【x】 【x", "one\n 【x"},
  };
  for (const PageCase& c : cases) EXPECT_EQ(Expand(c.in), c.out) << c.in;
}

TEST_F(InsetHTMLTest, IncludeFilesAreReadAfresh) {
  Include("x", "old");
  EXPECT_EQ(Expand("【x】"), "old\n");
  Include("x", "new");
  EXPECT_EQ(Expand("【x】"), "new\n");
}

TEST_F(InsetHTMLTest, UnreadableIncludeFileFails) {
  // A file that opens but cannot be read, whoever runs the test: reading
  // this process's memory from address 0 fails.
  fs::create_symlink("/proc/self/mem", root_ / "include" / "unreadable");
  try {
    Expand("【unreadable】");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("include/unreadable"), std::string::npos);
  }
}

TEST_F(InsetHTMLTest, FieldsAndMemory) {
  request_.ContentFields.Add("a=");
  request_.ContentFields.Add("both=form");
  request_.ContentFields.Add("inc=【x】");
  request_.QueryFields.Add("a=x");
  request_.QueryFields.Add("both=query");
  request_.QueryFields.Add("b=「a」");
  Include("x", "「both」");
  Include("m", "『今日』");
  Memory.SetValue("今日", "2024-01-02");
  Memory.SetValue("loop", "『今日』");
  const PageCase cases[] = {
      {"「a」/「both」/「none」", "x/form/"},
      {"「b」", "「a」"},
      {"『loop』", "『今日』"},
      {"【x】", "form\n"},
      {"【m】", "2024-01-02\n"},
      {"「inc」", "【x】"},
      {"「a」 「b 『今日』", "x 「b 2024-01-02"},
      {"『今日』 『x", "2024-01-02 『x"},
      {"｛今日｝ </textarea>", "｛今日｝ </textarea>"},
  };
  for (const PageCase& c : cases) EXPECT_EQ(Expand(c.in), c.out) << c.in;
}

// A Memory marker counts only where it lies wholly in the template's own
// text (include files count as such): brackets in a field's value are text,
// and a marker that holds a field marker shows as it stands.
TEST_F(InsetHTMLTest, RequestTextNeverFormsMemoryMarkers) {
  request_.QueryFields.Add("day=『今日』");
  request_.QueryFields.Add("col=『列名』");
  request_.QueryFields.Add("name=列名");
  request_.QueryFields.Add("half=『今日");
  request_.QueryFields.Add("close=』");
  request_.QueryFields.Add("amp=a&『今日』");
  request_.ContentFields.Add("form=『列名』");
  Include("m", "「col」『今日』");
  Memory.SetValue("今日", "2024-01-02");
  Memory.SetValue("列名", "<script>stored()</script>");
  const PageCase cases[] = {
      {"「day」", "『今日』"},
      {"「col」|「form」", "『列名』|『列名』"},
      {"『「name」』", "『列名』"},
      {"『「none」』", "『』"},
      {"『列「none」名』", "『列名』"},
      {"「half」』", "『今日』"},
      {"「half」 『今日』", "『今日 2024-01-02"},
      {"『今日「close」", "『今日』"},
      {"「close」『今日』「close」", "』2024-01-02』"},
      {"『今日』「day」『今日』", "2024-01-02『今日』2024-01-02"},
      {"「none」『今日』「none」『今日』", "2024-01-022024-01-02"},
      {"【m】", "『列名』2024-01-02\n"},
      {"「amp」", "a&amp;『今日』"},
  };
  for (const PageCase& c : cases) EXPECT_EQ(Expand(c.in), c.out) << c.in;
}

// The page marks what the request sent: field values and the Memory values of
// a record's fields and a row's columns, escaped or not. The template, its
// include files and stored values carry no mark, so later passes read them.
TEST_F(InsetHTMLTest, MarksTheRequestTextOfThePage) {
  request_.QueryFields.Add("q=＠データ＠");
  Include("x", "＠所属＠");
  Memory.SetValue("前:name", "a<b");
  Memory.SetValue("前列:1", "『stored』");
  Memory.SetValue("stored", "＠データ2＠");
  const MarkedText page = InsetHTML(ctx_, "「q」|【x】|『前:name』|『前列:1』|『stored』|「none」");
  EXPECT_EQ(testing_notation::ShowMarks(page),
            "⟦＠データ＠⟧|＠所属＠\n|⟦a&lt;b⟧|⟦『stored』⟧|＠データ2＠|⟦⟧");
}

// Request values (fields, and the Memory entries of a record's fields and a
// row's columns) go in as text; other Memory values as they stand.
TEST_F(InsetHTMLTest, RequestValuesAreEscaped) {
  request_.ContentFields.Add("f=<img src=x onerror=alert(1)>");
  request_.QueryFields.Add("q=a&b \"c\" 'd' </textarea>");
  request_.QueryFields.Add("day=<i>『今日』</i>");
  request_.QueryFields.Add("name=前:f");
  Memory.SetValue("今日", "2024-01-02");
  Memory.SetValue("前:f", "<script>x()</script>");
  Memory.SetValue("前列:2", "'&'");
  Memory.SetValue("表", "<tr><td>1</td></tr>");
  Memory.SetValue("前", "<b>");
  const PageCase cases[] = {
      {"<p>「f」</p>", "<p>&lt;img src=x onerror=alert(1)&gt;</p>"},
      {"<input value='「q」'>",
       "<input value='a&amp;b &quot;c&quot; &#39;d&#39; &lt;/textarea&gt;'>"},
      {"「day」", "&lt;i&gt;『今日』&lt;/i&gt;"},
      {"『「name」』", "『前:f』"},
      {"『前:f』", "&lt;script&gt;x()&lt;/script&gt;"},
      {"『前列:2』", "&#39;&amp;&#39;"},
      {"<table>『表』</table>『前』", "<table><tr><td>1</td></tr></table><b>"},
  };
  for (const PageCase& c : cases) EXPECT_EQ(Expand(c.in), c.out) << c.in;
}

// A CSV download is text, not a page: request values go in as they stand
// there, and escaped in every other mode, also where CSV mode loses to
// another one.
TEST_F(InsetHTMLTest, CsvModeInsertsRequestValuesAsTheyStand) {
  Memory.SetValue("前:題", "<b>'x'</b>");
  Memory.SetValue("表", "<td>");
  const std::string page = "「題」,『前:題』,『表』,『「題」』";
  struct Case {
    std::string sql, html, out;
  };
  const Case cases[] = {
      {"一覧", "QX7", "R&D \"1\",<b>'x'</b>,<td>,『R&D \"1\"』"},
      {"一覧", "帳票qx7", "R&D \"1\",<b>'x'</b>,<td>,『R&D \"1\"』"},
      {"一覧", "一覧表",
       "R&amp;D &quot;1&quot;,&lt;b&gt;&#39;x&#39;&lt;/b&gt;,<td>,『R&amp;D &quot;1&quot;』"},
      {"一覧JSON", "QX7",
       "R&amp;D &quot;1&quot;,&lt;b&gt;&#39;x&#39;&lt;/b&gt;,<td>,『R&amp;D &quot;1&quot;』"},
      {"HTML編集", "QX7",
       "R&amp;D &quot;1&quot;,&lt;b&gt;&#39;x&#39;&lt;/b&gt;,<td>,『R&amp;D &quot;1&quot;』"},
  };
  for (const Case& c : cases) {
    request_.QueryFields.Clear();
    request_.QueryFields.Add("SQL=" + c.sql);
    request_.QueryFields.Add("HTML=" + c.html);
    request_.QueryFields.Add("題=R&D \"1\"");
    EXPECT_EQ(Expand(page), c.out) << c.sql << " / " << c.html;
  }
}

TEST_F(InsetHTMLTest, EditorScreensShowMemoryValuesUnexpanded) {
  Memory.SetValue("v", "『今日』 </TextArea> ｛");
  Memory.SetValue("今日", "2024-01-02");
  // Whatever follows "</textarea" (a blank, a line break, a slash, the
  // end of the value), no closing tag is left; "<textarea" stays.
  Memory.SetValue("tags", "</textarea >|</TEXTAREA\n>|</textArea/>|<textarea>|</textarea");
  for (const char* mode : {"SQL編集", "HTML編集"}) {
    request_.QueryFields.Clear();
    request_.QueryFields.Add(std::string("SQL=") + mode);
    EXPECT_EQ(Expand("<textarea>『v』</textarea>｛x｝"),
              "<textarea>『今日』 &lt;/textarea> 『</textarea>『x』")
        << mode;
    EXPECT_EQ(Expand("『tags』"),
              "&lt;/textarea >|&lt;/textarea\n>|&lt;/textarea/>|<textarea>|&lt;/textarea")
        << mode;
  }
  // Only the query field decides, with exact letter case.
  request_.QueryFields.Clear();
  request_.QueryFields.Add("SQL=sql編集");
  request_.ContentFields.Add("SQL=SQL編集");
  EXPECT_EQ(Expand("『v』"), "『今日』 </TextArea> ｛");
}

TEST(IncludeNames, StayBelowTheIncludeFolder) {
  const std::pair<std::string, bool> cases[] = {
      {"a", true},       {"sub/part", true}, {"..a", true},      {"a../b", true},
      {"", true},        {"..", false},      {"../x", false},    {"sub/../x", false},
      {"sub/..", false}, {"/etc/x", false},  {"a//../b", false},
  };
  for (const auto& [name, allowed] : cases) EXPECT_EQ(IncludeNameAllowed(name), allowed) << name;
}

TEST(IncludeText, Decoding) {
  const PageCase cases[] = {
      {"", ""},
      {"\xEF\xBB\xBF", ""},
      {"a\n\nb", "a\n\nb\n"},
      {"a\r\n", "a\n"},
      {std::string("\xFF\xFE\x3D\xD8", 4), "\xEF\xBF\xBD\n"},  // lone surrogate
      {std::string("\xFE\xFF\0a\0", 5), "a\xEF\xBF\xBD\n"},    // odd final byte
      {"\xFF\xFE", ""},
  };
  for (const PageCase& c : cases) EXPECT_EQ(DecodeIncludeText(c.in), c.out);
}

}  // namespace
}  // namespace tavimo
