#include "engine/page_pieces.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/marked_text.h"
#include "platform/text.h"

namespace tavimo {
namespace {

TEST(PagePiecesTest, TextsRunningAcrossPiecesAreFound) {
  PagePieces page(MarkedText{"[＠A＠]"});
  // The value ends with the start of a slot that the page text completes.
  EXPECT_TRUE(page.ReplaceFirst("＠A＠", [] { return std::string("x＠S"); }));
  EXPECT_EQ(page.Join(), "[x＠S]");
  page.ReplaceAll("＠S]", "!");
  EXPECT_EQ(page.Join(), "[x!");
  EXPECT_FALSE(page.ReplaceFirst("＠A＠", []() -> std::string {
    ADD_FAILURE() << "made without a slot";
    return {};
  }));
}

// The model of a replacement: the marked text rebuilt, each `from` found
// outside request text.
MarkedText ReplacedModel(const MarkedText& text, std::string_view from, std::string_view to,
                         bool request_text, bool every) {
  OutsideRequestText finder(text);
  MarkedTextBuilder out(text);
  size_t pos = 0;
  for (size_t at; (at = finder.Find(from, pos)) != std::string::npos;) {
    out.Copy(pos, at);
    out.Append(to, request_text);
    pos = at + from.size();
    if (!every) break;
  }
  out.CopyRest(pos);
  return std::move(out).Take();
}

// Every sequence of replacements gives what the same replacements give on
// one marked text; the pieces of words that make up the pages and values
// meet in every way a slot can be cut, by the page's own text and by request
// text, and values go in as either.
TEST(PagePiecesTest, ReplacementsActAsOnTheJoinedText) {
  const std::string words[] = {"＠", "S", "Q", "L", "＠S", "QL＠", "＠SQL＠", "a", "\n", ""};
  std::mt19937 random(7);
  auto text = [&](int count) {
    std::string out;
    for (int i = random() % count; i > 0; --i) out += words[random() % std::size(words)];
    return out;
  };
  const std::string slots[] = {"＠SQL＠", "＠S", "QL＠", "SQ", "＠"};
  for (int round = 0; round < 3000; ++round) {
    const MarkedText none;
    MarkedTextBuilder start(none);
    for (int part = random() % 4; part >= 0; --part) start.Append(text(6), random() % 3 == 0);
    MarkedText expected = std::move(start).Take();
    PagePieces page(expected);
    for (int step = random() % 6; step > 0; --step) {
      const std::string& slot = slots[random() % std::size(slots)];
      const std::string value = text(5);
      const bool request_text = random() % 3 == 0;
      const bool every = random() % 2 == 0;
      if (every) {
        page.ReplaceAll(slot, value, request_text);
      } else {
        page.ReplaceFirst(
            slot, [&] { return value; }, request_text);
      }
      expected = ReplacedModel(expected, slot, value, request_text, every);
      ASSERT_EQ(page.Join(), expected.text) << "round " << round;
    }
    ASSERT_EQ(page.Take(), expected.text) << "round " << round;
  }
}

// A large value with room for the page becomes the page where it is; one
// that a later replacement cut, or that the page shows twice, is copied.
TEST(PagePiecesTest, TakeMakesThePageInTheLargestValue) {
  const std::string rows(100000, 'r');
  const auto value = [&](size_t room) {
    std::string text = rows;
    text.reserve(rows.size() + room);
    return text;
  };
  const char* buffer = nullptr;
  PagePieces page(MarkedText{"<a>＠D＠</a>＠E＠."});
  page.ReplaceFirst("＠D＠", [&] {
    std::string text = value(64);
    buffer = text.data();
    return text;
  });
  page.ReplaceFirst("＠E＠", [] { return std::string("e"); });
  std::string taken = page.Take();
  EXPECT_EQ(taken, "<a>" + rows + "</a>e.");
  EXPECT_EQ(taken.data(), buffer);
  EXPECT_EQ(page.Take(), "");

  struct Case {
    const char* name;
    size_t room;
    std::string_view cut;  // replaced after the value is put in
  } cases[] = {{"no room", 0, ""}, {"cut", 64, "rrr"}};
  for (const Case& c : cases) {
    PagePieces other(MarkedText{"<a>＠D＠</a>"});
    other.ReplaceFirst("＠D＠", [&] { return value(c.room); });
    if (!c.cut.empty()) other.ReplaceFirst(c.cut, [] { return std::string("x"); });
    std::string expected = "<a>" + rows + "</a>";
    if (!c.cut.empty()) expected = ReplaceFirst(expected, c.cut, "x");
    EXPECT_EQ(other.Take(), expected) << c.name;
  }
  PagePieces twice(MarkedText{"＠D＠-＠D＠"});
  twice.ReplaceAll("＠D＠", rows);
  EXPECT_EQ(twice.Take(), rows + "-" + rows);
}

}  // namespace
}  // namespace tavimo
