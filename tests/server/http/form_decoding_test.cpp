/*
 * Checks how form text is decoded: single pieces through FormDecode, whole texts through
 * DecodeFormFields into a NameValueList, and texts fed in chunks through a FormReceiver, which
 * must give the same lines as the whole text.
 */
#include "server/http/form_decoding.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

// An escape that is not two hex digits, or is cut short by the end, becomes one space; "%%" gives
// a literal percent sign, so in "%%41" the digits stay as they are.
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
  // Empty pieces vanish and a piece without "=" stays a line of its own; "%26" is decoded only
  // after the cut at ampersands, so its "&" stays inside the value.
  DecodeFormFields("&a=1&&b=x+y&flag&=v&c=%26&", fields);
  EXPECT_EQ(fields.Lines(), (std::vector<std::string>{"a=1", "b=x y", "flag", "=v", "c=&"}));
  EXPECT_EQ(fields.Value("c"), "&");
}

// A body decoded while it arrives gives the lines of the whole text, however
// its pieces cut escapes and ampersands.
TEST(FormDecodingTest, ReceivedInPiecesGivesTheLinesOfTheWhole) {
  const std::string text = "&a=1&&b=x+y%41%4&c=%%%zz%2&d%3D=%E3%81%82&";
  NameValueList whole;
  DecodeFormFields(text, whole);
  for (size_t piece : {1, 2, 3, 5}) {
    FormReceiver receiver(UINT64_MAX);
    for (size_t at = 0; at < text.size(); at += piece) receiver.Append(text.substr(at, piece));
    NameValueList fields;
    receiver.Finish(fields);
    EXPECT_EQ(fields.Lines(), whole.Lines()) << "pieces of " << piece;
  }
  EXPECT_EQ(whole.Lines(),
            (std::vector<std::string>{"a=1", "b=x yA ", "c=%  ", "d==\xe3\x81\x82"}));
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
