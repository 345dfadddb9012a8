#include "platform/control_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace tavimo {
namespace {

TEST(EscapeControlsTest, ControlCharactersBecomeVisibleEscapes) {
  const struct {
    std::string text;
    std::string escaped;
  } kCases[] = {
      {"", ""},
      {"商品一覧 (営業)", "商品一覧 (営業)"},
      {"a\nb", "a\\nb"},
      {"x\r\n----START---- forged", "x\\r\\n----START---- forged"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x01\x1b[31m\x1f", "\\x01\\x1B[31m\\x1F"},
      {"del\x7f", "del\\x7F"},
      {" ~", " ~"},
      // A backslash is doubled, so that text which looks like an escape
      // cannot be taken for one.
      {"C:\\n", "C:\\\\n"},
      {"\\x41", "\\\\x41"},
      // Bytes above 0x7F are UTF-8 (or invalid UTF-8) and stay as they are.
      {"\xe2\x80\xa8\xff", "\xe2\x80\xa8\xff"},
  };
  for (const auto& c : kCases) EXPECT_EQ(EscapeControls(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace tavimo
