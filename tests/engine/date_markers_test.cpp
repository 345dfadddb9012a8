#include "engine/date_markers.h"

#include <gtest/gtest.h>

#include "server/process_state.h"
#include "support/marked_text_notation.h"

namespace tavimo {
namespace {

std::string Marker(const std::string& x) { return "日付形式変換（" + x + "）"; }

struct ConvertCase {
  std::string x;
  std::string r;
};

TEST(DateFormatConvert, DateTexts) {
  const ConvertCase cases[] = {
      {"20210105", "2021-01-05"},
      {"2021/01/05", "2021-01-05"},
      {"2021-01-05", "2021-01-05"},
      {"2021/1/5", "2021-01-05"},
      {"21/1/5", "2021-01-05"},
      {"21-01-05", "2021-01-05"},
      {"1/1/5", "2001-01-05"},
      {"2021/12/5", "2021-12-05"},
      {"2021-1-15", "2021-01-15"},
      {"2021/1", "2021-01"},
      {"2021/01/05 10:00", "2021-01-05 10:00"},
      {"2021/1/105", "2021-11-05"},  // eight digits once the separators are gone
      {"123/4/5", "123-04-05"},
      {"-1-5", "-01-05"},
      {"2021/01/0/", "2021-01-0-"},  // ten characters: only the slashes change
      {"202101051", "202101051"},
      {"2021.01.05", "2021.01.05"},
      {"abc", "abc"},
      {"", ""},
      // Eight bytes but four characters: cut by characters.
      {"日本ab", "日本ab--"},
      // Ten characters but more bytes: the ten-character rule still holds.
      {"日/月/2021年度", "日-月-2021年度"},
      // Parts are completed by their length in characters.
      {"令/1/5", "200令-01-05"},
  };
  for (const ConvertCase& c : cases) {
    EXPECT_EQ(DateFormatConvert("x='" + Marker(c.x) + "'"), "x='" + c.r + "'") << c.x;
  }
}

TEST(DateFormatConvert, LinesWithSeveralOrBrokenMarkers) {
  const ConvertCase cases[] = {
      {Marker("2021/1/5") + " and " + Marker("21/2/3"), "2021-01-05 and 2021-02-03"},
      {"日付形式変換（" + Marker("20210105") + "）", "2021-01-05"},
      {"日付形式変換（2021/1/5", "日付形式変換（2021/1/5"},
      {Marker("2021/1/5") + " 日付形式変換（1/2/3", "2021-01-05 日付形式変換（1/2/3"},
      {"a）" + Marker("1/1/1") + "）", "a）2001-01-01）"},
      // An opening text completed by the value just inserted is converted too.
      {"日付形式日付形式変換（変換（）20210105）", "2021-01-05"},
      {"no markers", "no markers"},
  };
  for (const ConvertCase& c : cases) EXPECT_EQ(DateFormatConvert(c.x), c.r) << c.x;
}

// Results longer and shorter than their markers, many to a line, each read
// again with what precedes it.
TEST(DateFormatConvert, ManyMarkersInOneLine) {
  std::string line;
  std::string converted;
  for (int i = 0; i < 300; ++i) {
    line += Marker("1/1/5") + "," + Marker("令/1/5") + "日付形式" + Marker("変換（") + "20210105）";
    converted += "2001-01-05,200令-01-05" + std::string("2021-01-05");
  }
  EXPECT_EQ(DateFormatConvert(line), converted);
}

using testing_notation::ParseMarks;
using testing_notation::ShowMarks;

std::string ConvertedShown(std::string_view shown) {
  MarkedText line = ParseMarks(shown);
  DateFormatConvert(line);
  return ShowMarks(line);
}

// Only the opening text and the "）" outside request text make a marker; its
// result keeps x's marks when it is x, and is request text as a whole when
// it differs from an x that held request text.
TEST(DateFormatConvert, RequestTextIsNeverMarkerText) {
  const ConvertCase cases[] = {
      {"'⟦日付形式変換（2021/1/5）⟧'", "'⟦日付形式変換（2021/1/5）⟧'"},
      {"'日付形式変換（⟦2021/1/5⟧）'", "'⟦2021-01-05⟧'"},
      {"'日付形式変換（⟦a）b⟧）'", "'⟦a）b⟧'"},
      {"'日付形式変換（⟦21/1/5）⟧）'", "'⟦2021-01-5）⟧'"},
      {"'日付形式変換（⟦⟧）'", "'⟦⟧'"},
      {"'日付形式変換（⟦2021⟧/1/5）'", "'⟦2021-01-05⟧'"},
      {"'日付形式変換（x⟦a⟧y⟦b⟧z）'", "'x⟦a⟧y⟦b⟧z'"},
      {"'日付形式変換（⟦2021/1/5⟧'", "'日付形式変換（⟦2021/1/5⟧'"},
      {"'日付形式変換（⟦1）⟧'", "'日付形式変換（⟦1）⟧'"},
      {"⟦日付形式⟧変換（1/1/5）", "⟦日付形式⟧変換（1/1/5）"},
      {"⟦a⟧日付形式変換（1/1/5）⟦b⟧ ⟦⟧", "⟦a⟧2001-01-05⟦b⟧ ⟦⟧"},
      {"日付形式変換（日付形式変換（⟦20210105⟧））", "⟦2021-01-05⟧"},
      // Text in front of a marker is read again with its result; a value
      // there keeps its place, longer than that text or not.
      {"⟦abcdefghijklmnopqrstuvwxyz⟧日付形式変換（1/1/5）",
       "⟦abcdefghijklmnopqrstuvwxyz⟧2001-01-05"},
      {"日付形式⟦x⟧日付形式変換（変換（）1/1/5）", "日付形式⟦x⟧変換（1/1/5）"},
  };
  for (const ConvertCase& c : cases) EXPECT_EQ(ConvertedShown(c.x), c.r) << c.x;
}

// Many markers and values to a line, each value before a marker cut where
// the text read again begins.
TEST(DateFormatConvert, ManyMarkersBetweenRequestText) {
  std::string line;
  std::string converted;
  for (int i = 0; i < 300; ++i) {
    line += "⟦v" + std::to_string(i) + "⟧ " + Marker("⟦1/1/5⟧") + "x" + Marker("令/1/5") +
            "⟦abcdefghijklmnopqrstuvw⟧" + Marker("2021/1/5");
    converted += "⟦v" + std::to_string(i) + "⟧ ⟦2001-01-05⟧x200令-01-05" +
                 "⟦abcdefghijklmnopqrstuvw⟧2021-01-05";
  }
  EXPECT_EQ(ConvertedShown(line), converted);
}

class DateMemoryValueSetTest : public ::testing::Test {
 protected:
  void SetUp() override { Memory.Clear(); }
  void TearDown() override { Memory.Clear(); }
  const LocalTime today_{2024, 2, 28, 23, 59, 59, 999};
};

TEST_F(DateMemoryValueSetTest, DayCounts) {
  struct {
    std::string n;
    std::string date;
  } cases[] = {
      {"0", "2024-02-28"},   {"", "2024-02-28"},    {"1", "2024-02-29"},
      {"2", "2024-03-01"},   {"-1", "2024-02-27"},  {"x", "2024-02-28"},
      {" 3", "2024-03-02"},  {"3 ", "2024-02-28"},  {"+366", "2025-02-28"},
      {"$10", "2024-03-15"}, {"-59", "2023-12-31"}, {"99999999999", "2024-02-28"},
  };
  for (const auto& c : cases) {
    DateMemoryValueSet("SELECT '『今日+" + c.n + "』';", today_);
    EXPECT_EQ(Memory.Value("今日+" + c.n), c.date) << c.n;
  }
}

TEST_F(DateMemoryValueSetTest, EntriesAreNamedAsWrittenAndSetOnce) {
  Memory.SetValue("今日+5", "kept");
  DateMemoryValueSet("『今日+7』 『今日+07』 『今日+5』", today_);
  DateMemoryValueSet("『今日+7』", LocalTime{2030, 1, 1});
  EXPECT_EQ(Memory.Value("今日+7"), "2024-03-06");
  EXPECT_EQ(Memory.Value("今日+07"), "2024-03-06");
  EXPECT_EQ(Memory.Value("今日+5"), "kept");
  EXPECT_EQ(Memory.Count(), 3u);
}

TEST_F(DateMemoryValueSetTest, EmptyEntryIsFilled) {
  Memory.SetValue("今日+1", "");
  DateMemoryValueSet("『今日+1』", today_);
  EXPECT_EQ(Memory.Value("今日+1"), "2024-02-29");
}

TEST_F(DateMemoryValueSetTest, UnclosedMarkerEndsTheScan) {
  DateMemoryValueSet("『今日+1』 『今日+2 『今日+3』", today_);
  // The name of the second marker runs to the next "』".
  EXPECT_EQ(Memory.Value("今日+2 『今日+3"), "2024-02-28");
  EXPECT_FALSE(Memory.Has("今日+3"));
  Memory.Clear();
  DateMemoryValueSet("『今日+1』 『今日+2", today_);
  EXPECT_EQ(Memory.Count(), 1u);
}

TEST_F(DateMemoryValueSetTest, CalendarAcrossYearsAndCenturies) {
  struct {
    LocalTime today;
    std::string n;
    std::string date;
  } cases[] = {
      {{2023, 12, 31}, "1", "2024-01-01"},
      {{2100, 2, 28}, "1", "2100-03-01"},
      {{2000, 2, 28}, "1", "2000-02-29"},
      {{2024, 3, 1}, "-1", "2024-02-29"},
      {{1970, 1, 1}, "2147483647", "5881580-07-11"},
      {{1970, 1, 1}, "-719162", "0001-01-01"},
      {{1970, 1, 1}, "-719163", "0000-12-31"},
  };
  for (const auto& c : cases) {
    Memory.Clear();
    DateMemoryValueSet("『今日+" + c.n + "』", c.today);
    EXPECT_EQ(Memory.Value("今日+" + c.n), c.date) << c.n;
  }
}

}  // namespace
}  // namespace tavimo
