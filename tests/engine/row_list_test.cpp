#include "engine/row_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavimo {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Values of every length class (empty, one length byte, two or three),
// rows of no value, and enough rows to fill several blocks.
TEST(RowListTest, RowsComeBackAsTheyWentIn) {
  Rows rows = {{},
               {"", "a"},
               {std::string(127, 'x'), std::string(128, 'y')},
               {std::string(20000, 'z'), "tab\tlf\n", std::string("nul\0in", 6)}};
  for (int i = 0; i < 5000; ++i) rows.push_back({std::to_string(i), "商品" + std::to_string(i)});
  rows.push_back({std::string(3 << 20, 'w')});  // larger than a block
  rows.push_back({"after"});
  RowList list;
  for (const std::vector<std::string>& row : rows) list.push_back(row);
  ASSERT_EQ(list.size(), rows.size());
  EXPECT_EQ(list, rows);
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(list[i].size(), rows[i].size()) << i;
    for (size_t n = 0; n < rows[i].size(); ++n) EXPECT_EQ(list[i][n], rows[i][n]) << i;
  }
  const RowList copy = list;
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(copy, rows);
  EXPECT_FALSE(copy == Rows(rows.begin(), rows.end() - 1));
  EXPECT_FALSE(RowList({{"a", "b"}}) == Rows({{"a", "c"}}));
}

}  // namespace
}  // namespace tavimo
