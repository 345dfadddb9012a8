#include "engine/page_slots.h"

#include <string_view>
#include <utility>

#include "engine/csv_output.h"
#include "engine/page_pieces.h"
#include "platform/text.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

constexpr std::string_view kDataSlots[4] = {"＠データ＠", "＠データ2＠", "＠データ3＠",
                                            "＠データ4＠"};

// A set is rendered only when its slot is there: rendering a large set that
// no slot shows would be wasted.
void FillFirst(PagePieces& page, std::string_view slot, SetRenderer render, const ResultSet& set) {
  page.ReplaceFirst(slot, [&] { return render(set.Names, set.Rows); });
}

}  // namespace

std::string FillPageSlots(MarkedText page, const CGIContext& ctx, SetRenderer render) {
  PagePieces pieces(std::move(page));
  for (int i = 0; i < 4; ++i) FillFirst(pieces, kDataSlots[i], render, ctx.Sets[i]);
  FillFirst(pieces, "＠メニュー＠", render, ctx.Menu);
  pieces.ReplaceAll("＠所属＠", ctx.org);
  // Both names come from the request: shown as text, never as markup, and
  // never read for slots.
  pieces.ReplaceAll("＠HTML＠", EscapeRequestName(ctx.etcName), true);
  pieces.ReplaceAll("＠SQL＠", EscapeRequestName(SQLname), true);
  pieces.ReplaceAll("＠Port＠", std::to_string(Port));
  return pieces.Take();
}

std::string EscapeRequestName(std::string_view name) {
  return ReplaceAll(EscapeHtmlValue(name), "\\", "&#92;");
}

std::string FillCsvSlot(MarkedText page, const CGIContext& ctx) {
  PagePieces pieces(std::move(page));
  pieces.ReplaceFirst(kDataSlots[0], [&] { return CsvText(ctx.Sets[0]); });
  return pieces.Take();
}

std::string FillMenuSlots(MarkedText page, const CGIContext& ctx, const std::string& group,
                          SetRenderer render) {
  PagePieces pieces(std::move(page));
  FillFirst(pieces, "＠メニュー＠", render, ctx.Menu);
  pieces.ReplaceAll("＠所属＠", group);
  return pieces.Take();
}

}  // namespace tavimo
