#include "engine/result_renderers.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

using Names = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

struct RenderCase {
  const char* what;
  Names names;
  Rows rows;
  std::string html;
  std::string json;
};

// The worked examples of the two renderers, with a row's values kept apart.
const RenderCase kRenderCases[] = {
    {"two rows",
     {"a", "b"},
     {{"1", "2"}, {"3", "4"}},
     R"(["a","b"],["1","2"],["3","4"])",
     R"({"a":"1","b":"2"},{"a":"3","b":"4"})"},
    {"blank last name leaves a comma",
     {"a", "b", " "},
     {{"1", "2", "3"}},
     R"(["a","b",],["1","2",])",
     R"({"a":"1","b":"2",})"},
    {"blank middle name shifts the values",
     {"a", " ", "b"},
     {{"1", "2", "3"}},
     R"(["a","b"],["1","2"])",
     R"({"a":"1","b":"2"})"},
    {"missing values are empty",
     {"a", "b", "c"},
     {{"1"}},
     R"(["a","b","c"],["1","",""])",
     R"({"a":"1","b":"","c":""})"},
    {"no rows", {"a", "b"}, {}, "", ""},
    {"no names", {}, {{"1"}}, "", ""},
    {"a row without values takes no part", {"a", "b"}, {{}}, R"(["a","b"],)", ""},
    {"a trailing row without values leaves a comma",
     {"a", "b"},
     {{"1", "2"}, {}},
     R"(["a","b"],["1","2"],)",
     R"({"a":"1","b":"2"},)"},
    {"extra values are not written", {"a"}, {{"1", "2"}}, R"(["a"],["1"])", R"({"a":"1"})"},
    {"a name keeps its blanks", {" a ", "\t"}, {{"1"}}, R"([" a ",],["1",])", R"({" a ":"1",})"},
    {"an empty value still takes part", {"a"}, {{""}}, R"(["a"],[""])", R"({"a":""})"},
};

TEST(ResultRenderers, WorkedExamples) {
  for (const RenderCase& c : kRenderCases) {
    EXPECT_EQ(DBtoHTML(c.names, c.rows), c.html) << c.what;
    EXPECT_EQ(DBtoJSON(c.names, c.rows), c.json) << c.what;
  }
}

struct EscapeCase {
  std::string value;
  std::string written;
};

TEST(ResultRenderers, NamesAndValuesAreJsonStrings) {
  const EscapeCase cases[] = {
      {"say \"hi\"", R"(say \"hi\")"},
      {"C:\\dir", R"(C:\\dir)"},
      {"a\r\nb", R"(a\r\nb)"},
      {"a\tb", R"(a\tb)"},
      {std::string("x\x01y\x1f", 4), R"(x\u0001y\u001f)"},
      {"</script><script>alert(1)</script>", R"(<\/script><script>alert(1)<\/script>)"},
      {"a/b </ <x/", R"(a/b <\/ <x/)"},
      {"日本語 'ok' & <b>", "日本語 'ok' & <b>"},
      {"\"", R"(\")"},
      {"<//\"\n", R"(<\//\"\n)"},
      // Longer values, with the bytes to escape at every place of a word.
      {"0123456789abcdef\x1fghij\"lmno</q/stuvw\\yz日本語のテキスト\t",
       R"(0123456789abcdef\u001fghij\"lmno<\/q/stuvw\\yz日本語のテキスト\t)"},
      {"abcdefg\"hijklmn\\opqrstu/vwxyzAB<", R"(abcdefg\"hijklmn\\opqrstu/vwxyzAB<)"},
      {std::string("0123456\0x", 9), R"(0123456\u0000x)"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(DBtoHTML({c.value}, {{c.value}}), "[\"" + c.written + "\"],[\"" + c.written + "\"]")
        << c.value;
    EXPECT_EQ(DBtoJSON({c.value}, {{c.value}}), "{\"" + c.written + "\":\"" + c.written + "\"}")
        << c.value;
  }
}

TEST(ResultRenderers, TabInsideValueStaysInThatValue) {
  EXPECT_EQ(DBtoJSON({"a", "b"}, {{"1\t2", "3"}}), R"({"a":"1\t2","b":"3"})");
}

}  // namespace
}  // namespace tavimo
