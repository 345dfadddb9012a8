#include "engine/page_slots.h"

#include <gtest/gtest.h>

#include <string>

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

TEST_F(PageSlotsTest, SlotTextsInsideInsertedDataAreFilledByLaterSteps) {
  ctx_.Sets[0].Names = {"＠SQL＠ ＠データ2＠"};
  EXPECT_EQ(FillPageSlots(MarkedText{"＠データ＠"}, ctx_, Tag), "<受注 <set2>>");
}

TEST_F(PageSlotsTest, MenuPageFillsOnlyMenuAndGroup) {
  EXPECT_EQ(
      FillMenuSlots(MarkedText{"＠メニュー＠＠メニュー＠ ＠所属＠＠所属＠ ＠データ＠ ＠SQL＠"},
                    ctx_, "営業(10.0.0.5)", Tag),
      "<menu>＠メニュー＠ 営業(10.0.0.5)営業(10.0.0.5) ＠データ＠ ＠SQL＠");
}

}  // namespace
}  // namespace tavimo
