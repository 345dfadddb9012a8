#include "server/access/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace tavimo {
namespace {

TEST(Base64Test, EncodesWithStandardAlphabetAndCompletion) {
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"\xFB\xFF\xBF", "+/+/"},
      {std::string(60, 'a'),  // no line breaks, however long
       "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFh"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeStringBase64(c.bytes), c.text);
}

TEST(Base64Test, DecodesLeniently) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QUI", "AB"},  // "=" appended: 3 characters give 2 bytes
      {"QQ==", "A"},
      {"QQ", "A"},
      {"QQ=", "A"},
      {"Q", ""},  // a lone character gives no byte
      {"QUJDRA", "ABCD"},
      {"QUJD\r\nRA==", "ABCD"},  // line breaks skipped, completion kept
      {"QUJD\nRA", "ABCD"},      // 7 characters: a "=" is appended
      {"QUJD\r\nRA", "ABC"},     // 8 characters and no "=": the last byte is lost
      {"QU=JD", "A"},            // the data end at the first "="
      {"Q!U*J@D", "ABC"},        // 7 characters, the 4 in the alphabet decode
      {"-_QUJD", "ABC"},         // the URL-safe letters are not in the alphabet
      {"+/+/", "\xFB\xFF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodeStringBase64(c.text), c.bytes);
  }
}

}  // namespace
}  // namespace tavimo
