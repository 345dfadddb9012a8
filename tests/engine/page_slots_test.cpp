#include "engine/page_slots.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "server/process_state.h"

namespace tavimo {
namespace {

// Names the set by its first column name, so a test sees which set went where.
std::string Tag(const std::vector<std::string>& names, const RowList&) {
  return names.empty() ? "<none>" : "<" + names.front() + ">";
}

class PageSlotsTest : public ::testing::Test {
 protected:
  PageSlotsTest() : response_([](std::string_view) {}), ctx_(request_, response_) {
    for (int i = 0; i < 4; ++i) ctx_.Sets[i].Names = {"set" + std::to_string(i + 1)};
    ctx_.Menu.Names = {"menu"};
    ctx_.org = "営業";
    ctx_.etcName = "一覧表";
    saved_name_ = SQLname;
    saved_port_ = Port;
    SQLname = "受注";
    Port = 8080;
  }
  ~PageSlotsTest() override {
    SQLname = saved_name_;
    Port = saved_port_;
  }

  Request request_;
  Response response_;
  CGIContext ctx_;
  std::string saved_name_;
  int saved_port_ = 0;
};

TEST_F(PageSlotsTest, DataAndMenuFirstOccurrenceTheOthersEvery) {
  EXPECT_EQ(
      FillPageSlots(MarkedText{"[＠データ＠][＠データ＠][＠データ2＠][＠データ3＠][＠データ4＠]"
                               "[＠メニュー＠][＠メニュー＠]"},
                    ctx_, Tag),
      "[<set1>][＠データ＠][<set2>][<set3>][<set4>][<menu>][＠メニュー＠]");
  EXPECT_EQ(
      FillPageSlots(
          MarkedText{"＠所属＠＠所属＠ ＠HTML＠＠HTML＠ ＠SQL＠＠SQL＠ ＠Port＠＠Port＠ ＠sql＠"},
          ctx_, Tag),
      "営業営業 一覧表一覧表 受注受注 80808080 ＠sql＠");
}

// The names come from the request: escaped in every mode's page. The group
// comes from the user table and goes in as it stands.
TEST_F(PageSlotsTest, RequestNamesGoInEscaped) {
  ctx_.etcName = "<img src=x onerror=alert(1)>";
  ctx_.org = "<b>営業</b>";
  SQLname = "a&b \"c\" 'd'";
  const std::string page = "＠HTML＠|＠SQL＠|＠所属＠|＠SQL＠";
  const std::string filled =
      "&lt;img src=x onerror=alert(1)&gt;|a&amp;b &quot;c&quot; &#39;d&#39;|<b>営業</b>|"
      "a&amp;b &quot;c&quot; &#39;d&#39;";
  EXPECT_EQ(FillPageSlots(MarkedText{page}, ctx_, Tag), filled);
}

// A slot may stand in a script's string, the template's own or one of a
// rendered set whose stored value holds the slot text: a backslash in a name
// would escape the quote that ends the string, and let the rest of the name,
// or of the next stored value, run as script.
TEST_F(PageSlotsTest, RequestNamesCannotEndAScriptString) {
  ctx_.etcName = "\\";
  SQLname = ",alert(1)//\\";
  ctx_.Sets[0].Names = {"＠HTML＠"};
  EXPECT_EQ(FillPageSlots(MarkedText{"var a=\"＠SQL＠\", b=\"＠SQL＠\"; [＠データ＠]"}, ctx_, Tag),
            "var a=\",alert(1)//&#92;\", b=\",alert(1)//&#92;\"; [<&#92;>]");
  EXPECT_EQ(EscapeRequestName("a\\b<\"'&"), "a&#92;b&lt;&quot;&#39;&amp;");
}

TEST_F(PageSlotsTest, SlotTextsInsideInsertedDataAreFilledByLaterSteps) {
  ctx_.Sets[0].Names = {"＠SQL＠ ＠データ2＠"};
  EXPECT_EQ(FillPageSlots(MarkedText{"＠データ＠"}, ctx_, Tag), "<受注 <set2>>");
}

// A page put together from the template's text and request values, the
// latter written as {"value", true}.
MarkedText Page(std::initializer_list<std::pair<std::string_view, bool>> parts) {
  const MarkedText none;
  MarkedTextBuilder page(none);
  for (const auto& [text, request_text] : parts) page.Append(text, request_text);
  return std::move(page).Take();
}

// Request text is data: no slot is filled inside it, in any kind of page,
// and the template's own slots are filled wherever request text stands.
TEST_F(PageSlotsTest, RequestTextNeverFillsASlot) {
  const std::string every_slot = "＠データ＠＠データ2＠＠メニュー＠＠所属＠＠HTML＠＠SQL＠＠Port＠";
  EXPECT_EQ(FillPageSlots(Page({{"<input value=\"", false},
                                {"＠データ＠", true},
                                {"\"><script>var d=[＠データ＠];</script>", false}}),
                          ctx_, Tag),
            "<input value=\"＠データ＠\"><script>var d=[<set1>];</script>");
  EXPECT_EQ(FillPageSlots(Page({{every_slot, true}, {"|＠データ2＠|＠Port＠", false}}), ctx_, Tag),
            every_slot + "|<set2>|8080");
  EXPECT_EQ(FillCsvSlot(Page({{"＠データ＠", true}, {"＠データ＠", false}}), ctx_),
            "＠データ＠" + FillCsvSlot(MarkedText{"＠データ＠"}, ctx_));
  EXPECT_EQ(FillMenuSlots(Page({{"＠メニュー＠＠所属＠", true}, {"＠所属＠＠メニュー＠", false}}),
                          ctx_, "営業", Tag),
            "＠メニュー＠＠所属＠営業<menu>");
  // A slot that request text would complete is none; an empty value lies
  // between no bytes and cuts nothing.
  EXPECT_EQ(FillPageSlots(Page({{"＠デ", false}, {"ー", true}, {"タ＠", false}}), ctx_, Tag),
            "＠データ＠");
  EXPECT_EQ(FillPageSlots(Page({{"＠デー", false}, {"", true}, {"タ＠", false}}), ctx_, Tag),
            "<set1>");
}

// The names from the request fill "＠HTML＠" and "＠SQL＠" as data: a slot text
// in them stays.
TEST_F(PageSlotsTest, RequestNamesFillNoSlot) {
  ctx_.etcName = "＠SQL＠＠Port＠";
  SQLname = "＠Port＠";
  EXPECT_EQ(FillPageSlots(MarkedText{"＠HTML＠ ＠SQL＠ ＠Port＠"}, ctx_, Tag),
            "＠SQL＠＠Port＠ ＠Port＠ 8080");
}

TEST_F(PageSlotsTest, MenuPageFillsOnlyMenuAndGroup) {
  EXPECT_EQ(
      FillMenuSlots(MarkedText{"＠メニュー＠＠メニュー＠ ＠所属＠＠所属＠ ＠データ＠ ＠SQL＠"},
                    ctx_, "営業(10.0.0.5)", Tag),
      "<menu>＠メニュー＠ 営業(10.0.0.5)営業(10.0.0.5) ＠データ＠ ＠SQL＠");
}

}  // namespace
}  // namespace tavimo
