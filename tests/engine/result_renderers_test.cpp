/*
 * Tests DBtoHTML and DBtoJSON, which write a result set's column names and rows as text. DBtoHTML
 * writes bracketed arrays, the names first and then one array per row, and DBtoJSON writes one
 * object per row keyed by the names. Both escape every name and value as a JSON string that cannot
 * close a script element. One table of worked cases drives both renderers, and further tests check
 * the escaping byte by byte and on values many kilobytes long.
 */
#include "engine/result_renderers.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

using Names = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// One case: the names and rows given, the text each renderer must return, and a label printed on
// failure.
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

// From the table: a name of blanks alone writes nothing and takes no value, so later names take
// the values in order; as the last name it still leaves its comma. Short rows get empty values,
// extra values are dropped, and no names or no rows give empty text.
TEST(ResultRenderers, WorkedExamples) {
  for (const RenderCase& c : kRenderCases) {
    EXPECT_EQ(DBtoHTML(c.names, c.rows), c.html) << c.what;
    EXPECT_EQ(DBtoJSON(c.names, c.rows), c.json) << c.what;
  }
}

// One value and its escaped form, checked both as a name and as a value.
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
      {"</script><script>alert(1)</script>",
       R"(\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e)"},
      {"<img src=x onerror=alert(1)>", R"(\u003cimg src=x onerror=alert(1)\u003e)"},
      {"a/b </ <x/ &amp; <!--", R"(a/b \u003c/ \u003cx/ \u0026amp; \u003c!--)"},
      {"日本語 'ok' / ＜全角＞", "日本語 'ok' / ＜全角＞"},
      {"\"", R"(\")"},
      {"<//\"\n", R"(\u003c//\"\n)"},
      // U+2028 and U+2029 end a line in script text; other characters whose
      // UTF-8 starts with the same byte (U+2010, U+2027, U+202A, U+20AC) stay.
      {"a\u2028b\u2029c", R"(a\u2028b\u2029c)"},
      {"\u2010\u2027\u202a\u20ac", "\u2010\u2027\u202a\u20ac"},
      {"\xE2\x80", "\xE2\x80"},
      {"x\xE2", "x\xE2"},
      // Longer values, with the bytes to escape at every place of a word.
      {"0123456789abcdef\x1fghij\"lmno</q/stuvw\\yz日本語のテキスト\t",
       R"(0123456789abcdef\u001fghij\"lmno\u003c/q/stuvw\\yz日本語のテキスト\t)"},
      {"abcdefg\"hijklmn\\opqrstu&vwxyzAB<", R"(abcdefg\"hijklmn\\opqrstu\u0026vwxyzAB\u003c)"},
      {std::string("0123456\0x", 9), R"(0123456\u0000x)"},
  };
  for (const EscapeCase& c : cases) {
    // With one name and one row, each renderer writes the escaped text twice: once for the name
    // and once for the value.
    EXPECT_EQ(DBtoHTML({c.value}, {{c.value}}), "[\"" + c.written + "\"],[\"" + c.written + "\"]")
        << c.value;
    EXPECT_EQ(DBtoJSON({c.value}, {{c.value}}), "{\"" + c.written + "\":\"" + c.written + "\"}")
        << c.value;
  }
}

// Long values, where every byte may need an escape, and a U+2028 whose
// three bytes lie across the kilobyte boundaries of the writing.
TEST(ResultRenderers, LongValuesAreEscapedWhole) {
  // Each control byte becomes six written bytes, so the 3000 bytes come out as 18000.
  const std::string controls(3000, '\x01');
  std::string escaped;
  for (size_t i = 0; i < controls.size(); ++i) escaped += "\\u0001";
  EXPECT_EQ(DBtoJSON({"a"}, {{controls}}), "{\"a\":\"" + escaped + "\"}");
  const std::string markup(3000, '<');
  std::string markup_escaped;
  for (size_t i = 0; i < markup.size(); ++i) markup_escaped += "\\u003c";
  EXPECT_EQ(DBtoHTML({"a"}, {{markup}}), "[\"a\"],[\"" + markup_escaped + "\"]");
  // The offsets put all three bytes of U+2028 before 1024 (1021), two or one of them before it
  // (1022, 1023), or its first byte at it (1024), counted in the value; the second row starts the
  // same value at another offset.
  for (size_t at : {size_t{1021}, size_t{1022}, size_t{1023}, size_t{1024}, size_t{2046}}) {
    std::string value = std::string(at, 'x') + "\u2028<" + std::string(5000, 'y');
    std::string written = std::string(at, 'x') + "\\u2028\\u003c" + std::string(5000, 'y');
    EXPECT_EQ(DBtoHTML({"a"}, {{value}, {value}}),
              "[\"a\"],[\"" + written + "\"],[\"" + written + "\"]")
        << at;
  }
}

TEST(ResultRenderers, TabInsideValueStaysInThatValue) {
  // The tab must come out as \t inside the first value, not split it, which would shift "3" under
  // the wrong name.
  EXPECT_EQ(DBtoJSON({"a", "b"}, {{"1\t2", "3"}}), R"({"a":"1\t2","b":"3"})");
}

}  // namespace
}  // namespace tavimo
