#include "engine/page_slots.h"

#include "platform/text.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

constexpr const char* kDataSlots[4] = {"＠データ＠", "＠データ2＠", "＠データ3＠", "＠データ4＠"};

// A set is rendered only when its slot is there: rendering a large set that
// no slot shows would be wasted.
std::string FillFirst(const std::string& page, const char* slot, SetRenderer render,
                      const ResultSet& set) {
  if (page.find(slot) == std::string::npos) return page;
  return ReplaceFirst(page, slot, render(set.Names, set.Rows));
}

}  // namespace

std::string FillPageSlots(std::string page, const CGIContext& ctx, SetRenderer render) {
  for (int i = 0; i < 4; ++i) page = FillFirst(page, kDataSlots[i], render, ctx.Sets[i]);
  page = FillFirst(page, "＠メニュー＠", render, ctx.Menu);
  page = ReplaceAll(page, "＠所属＠", ctx.org);
  page = ReplaceAll(page, "＠HTML＠", ctx.etcName);
  page = ReplaceAll(page, "＠SQL＠", SQLname);
  return ReplaceAll(page, "＠Port＠", std::to_string(Port));
}

std::string FillMenuSlots(std::string page, const CGIContext& ctx, const std::string& group,
                          SetRenderer render) {
  page = FillFirst(page, "＠メニュー＠", render, ctx.Menu);
  return ReplaceAll(page, "＠所属＠", group);
}

}  // namespace tavimo
