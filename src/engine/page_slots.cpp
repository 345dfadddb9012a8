#include "engine/page_slots.h"

#include <string_view>

#include "platform/text.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

constexpr std::string_view kDataSlots[4] = {"＠データ＠", "＠データ2＠", "＠データ3＠",
                                            "＠データ4＠"};

// A set is rendered only when its slot is there: rendering a large set that
// no slot shows would be wasted. The page is changed in place.
void FillFirst(std::string& page, std::string_view slot, SetRenderer render, const ResultSet& set) {
  size_t at = page.find(slot);
  if (at == std::string::npos) return;
  page.replace(at, slot.size(), render(set.Names, set.Rows));
}

// The page, which may be large by now, is copied only when it holds the slot.
void FillAll(std::string& page, std::string_view slot, std::string_view value) {
  if (page.find(slot) == std::string::npos) return;
  page = ReplaceAll(page, slot, value);
}

}  // namespace

std::string FillPageSlots(std::string page, const CGIContext& ctx, SetRenderer render) {
  for (int i = 0; i < 4; ++i) FillFirst(page, kDataSlots[i], render, ctx.Sets[i]);
  FillFirst(page, "＠メニュー＠", render, ctx.Menu);
  FillAll(page, "＠所属＠", ctx.org);
  // Both names come from the request: shown as text, never as markup.
  FillAll(page, "＠HTML＠", EscapeHtmlValue(ctx.etcName));
  FillAll(page, "＠SQL＠", EscapeHtmlValue(SQLname));
  FillAll(page, "＠Port＠", std::to_string(Port));
  return page;
}

std::string FillMenuSlots(std::string page, const CGIContext& ctx, const std::string& group,
                          SetRenderer render) {
  FillFirst(page, "＠メニュー＠", render, ctx.Menu);
  FillAll(page, "＠所属＠", group);
  return page;
}

}  // namespace tavimo
