#include "server/http/form_decoding.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

TEST(FormDecodingTest, DecodesPieces) {
  const std::pair<std::string, std::string> cases[] = {
      {"a+b", "a b"},       {"%41%62%e3%81%82", "Ab\xe3\x81\x82"},
      {"%4A%4a", "JJ"},     {"100%%", "100%"},
      {"%%41", "%41"},      {"x%zzy", "x y"},
      {"x%4zy", "x y"},     {"x%4", "x "},
      {"x%", "x "},         {"%2B+", "+ "},
      {"a%3Db=c", "a=b=c"}, {"%41%zz%%", "A %"},
  };
  for (const auto& [piece, decoded] : cases) EXPECT_EQ(FormDecode(piece), decoded) << piece;
}

TEST(FormDecodingTest, CutsAtAmpersandsAndSkipsEmptyPieces) {
  NameValueList fields;
  DecodeFormFields("&a=1&&b=x+y&flag&=v&c=%26&", fields);
  EXPECT_EQ(fields.Lines(), (std::vector<std::string>{"a=1", "b=x y", "flag", "=v", "c=&"}));
  EXPECT_EQ(fields.Value("c"), "&");
}

TEST(FormDecodingTest, EncodedEqualsSignInANameEndsTheName) {
  NameValueList fields;
  DecodeFormFields("a%3Db=c", fields);
  EXPECT_EQ(fields.Value("a"), "b=c");
}

TEST(FormDecodingTest, EmptyTextGivesNoFields) {
  NameValueList fields;
  DecodeFormFields("", fields);
  DecodeFormFields("&&", fields);
  EXPECT_TRUE(fields.Empty());
}

}  // namespace
}  // namespace tavimo
