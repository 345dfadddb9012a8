/*
 * Checks CsvText, which writes the header names and then each row as lines of double-quoted fields
 * joined by commas, with a line feed between lines but none after the last.
 */
#include "engine/csv_output.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

ResultSet Set(std::vector<std::string> names, std::vector<std::vector<std::string>> rows) {
  ResultSet set;
  set.Names = std::move(names);
  set.Rows = std::move(rows);
  return set;
}

TEST(CsvTextTest, LinesOfQuotedFields) {
  struct Case {
    ResultSet set;
    std::string text;
  };
  // With no rows only the header line is written, and with no names there is still one empty
  // quoted field.
  const Case cases[] = {
      {Set({"品名", "数量"}, {{"りんご", "3"}, {"みかん", "10"}}),
       "\"品名\",\"数量\"\n\"りんご\",\"3\"\n\"みかん\",\"10\""},
      {Set({"名"}, {}), "\"名\""},
      {Set({}, {}), "\"\""},
      {Set({"a", "b"}, {{"", ""}}), "\"a\",\"b\"\n\"\",\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvText(c.set), c.text);
}

TEST(CsvTextTest, SpecialCharactersStayInsideTheirField) {
  // Only quotes are doubled; a tab, line feed or comma stays as it is inside the quotes.
  ResultSet set = Set({"say \"hi\"", "n"}, {{"a\tb", "line1\nline2"}, {"x,y", "\"\""}});
  EXPECT_EQ(CsvText(set),
            "\"say \"\"hi\"\"\",\"n\"\n"
            "\"a\tb\",\"line1\nline2\"\n"
            "\"x,y\",\"\"\"\"\"\"");
}

}  // namespace
}  // namespace tavimo
