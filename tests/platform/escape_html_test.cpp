/*
 * Checks two HTML escapers on the same inputs: both turn <, >, " and & into entities, only
 * EscapeHtmlValue also turns ' into &#39;, and NUL, newlines and full-width or other non-ASCII
 * text pass through unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace tavimo {
namespace {

// One input with the output expected from each escaper.
struct EscapeCase {
  std::string text;
  std::string html;        // EscapeHtml
  std::string html_value;  // EscapeHtmlValue
};

TEST(EscapeHtml, MarkupCharactersBecomeEntities) {
  const EscapeCase cases[] = {
      {"", "", ""},
      {"plain 日本語 ＜全角＞ 『今日』", "plain 日本語 ＜全角＞ 『今日』",
       "plain 日本語 ＜全角＞ 『今日』"},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;",
       "&lt;img src=x onerror=alert(1)&gt;"},
      {R"(a"b'c)", "a&quot;b'c", "a&quot;b&#39;c"},
      // An entity in the text is shown as typed, not as its character.
      {"&amp; &#39;", "&amp;amp; &amp;#39;", "&amp;amp; &amp;#39;"},
      {std::string("\0<\n", 3), std::string("\0&lt;\n", 6), std::string("\0&lt;\n", 6)},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(EscapeHtml(c.text), c.html) << c.text;
    EXPECT_EQ(EscapeHtmlValue(c.text), c.html_value) << c.text;
  }
}

}  // namespace
}  // namespace tavimo
