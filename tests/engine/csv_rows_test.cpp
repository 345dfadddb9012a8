#include "engine/csv_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavimo {
namespace {

struct RowCase {
  std::string row;
  std::vector<std::string> cells;
};

TEST(SplitCsvRowTest, CellsOfRows) {
  const RowCase cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"a,,c", {"a", "c"}},  // empty cells are removed
      {",a", {"a"}},         // an empty first cell
      {"a,", {"a"}},
      {",,,", {}},
      {"", {}},
      {" a , b ", {" a ", " b "}},             // nothing is trimmed
      {"\"x,y\"\"z\",w", {"x,y\"z", "w"}},     // quoted comma, doubled quote
      {"\"\",b", {"b"}},                       // an empty quoted cell
      {"\"open,no close", {"open,no close"}},  // a missing closing quote runs to the end
      {"\"a\"tail,b", {"a", "tail", "b"}},     // text after a closing quote is a cell
      {"\"a\",\"b\"", {"a", "b"}},
      {"a\"b,c", {"a\"b", "c"}},  // a quote inside a plain cell is text
      {"\"ab\"\"", {"ab\""}},
      {"りんご,\"み,かん\"", {"りんご", "み,かん"}},
  };
  for (const RowCase& c : cases) {
    EXPECT_EQ(SplitCsvRow(c.row), c.cells) << "row: " << c.row;
  }
}

TEST(CsvRowKeyTest, CellsEachFollowedByTabThenOneMore) {
  EXPECT_EQ(CsvRowKey("a,,c"), "a\tc\t\t");
  EXPECT_EQ(CsvRowKey(",,"), "\t");
  EXPECT_EQ(CsvRowKey("\"1,5\",x"), "1,5\tx\t\t");
}

}  // namespace
}  // namespace tavimo
