#include "engine/csv_file.h"

#include <gtest/gtest.h>

#include "engine/utf8_scan.h"
#include "platform/text.h"

namespace tavimo {
namespace {

using namespace std::string_literals;

TEST(CsvFileLinesTest, LinesWithoutEmptyOnesEachEndingWithLf) {
  struct Case {
    std::string bytes;
    std::string lines;
  };
  const Case cases[] = {
      {"a,b\r\nc,d\r\n"s, "a,b\nc,d\n"},
      {"a\rb\nc"s, "a\nb\nc\n"},
      {"\n\r\n\r\n"s, ""},  // only empty lines
      {""s, ""},
      {"a\n\n  \nb"s, "a\n  \nb\n"},                // lines of blanks stay
      {"\xEF\xBB\xBF品名,数量\n"s, "品名,数量\n"},  // UTF-8 byte-order mark dropped
      {"\xEF\xBB\xBF"s, ""},
      {"\xFF\xFE"
       "a\0,\0\r\0\n\0b\0"s,
       "a,\nb\n"},  // UTF-16 LE
      {"\xFE\xFF"
       "\0a\0\n\x30\x42"s,
       "a\n\xE3\x81\x82\n"},                                // UTF-16 BE, あ
      {"\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80\n"},  // surrogate pair
      {"\xFF\xFE\x3D\xD8"
       "a\0"s,
       "\xEF\xBF\xBD"
       "a\n"},  // unpaired high surrogate
      {"\xFF\xFE"
       "a\0b"s,
       "a\xEF\xBF\xBD\n"},                            // odd last byte replaced
      {"\x82\xA0\x82\xA2\n"s, "\x82\xA0\x82\xA2\n"},  // other bytes unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CsvFileLines(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
  }
}

// Read in small pieces, every line break, byte-order mark, surrogate pair
// and odd last byte falls across a piece's end somewhere; the lines must be
// those of the whole text cut at once.
TEST(CsvFileLinesTest, PiecesReadAsTheWhole) {
  const std::string texts[] = {
      "a,b\r\nc\r\r\nd\n\re\r"s,
      "\xEF\xBB\xBF品名,数量\r\n\r\n12,3"s,
      "\xFF\xFE"
      "a\0\r\0\n\0\x3D\xD8\x00\xDE\r\0\r\0\x3D\xD8"
      "b\0\x00\xDC\n\0c"s,
      "\xFE\xFF\0a\0\r\0\n\xD8\x3D\xDE\x00\0\r\xD8\x3D"s,
  };
  for (const std::string& bytes : texts) {
    std::string whole;
    for (const std::string& line : SplitLines(TextFromFileBytes(bytes))) {
      if (!line.empty()) whole += line + "\n";
    }
    for (uint64_t piece = 4; piece <= 9; ++piece) {
      int reads = 0;
      CsvFileLineReader lines(
          [&](uint64_t offset, uint64_t length) {
            ++reads;
            return bytes.substr(offset, length);
          },
          bytes.size(), piece);
      std::string text;
      AppendCsvFileLines(lines, text);
      EXPECT_EQ(text, whole) << ::testing::PrintToString(bytes) << " in pieces of " << piece;
      EXPECT_LE(text.size(), lines.TextBound());
      EXPECT_GT(reads, 1);
    }
  }
}

}  // namespace
}  // namespace tavimo
