// Filling the page slots ("＠データ＠", "＠メニュー＠", "＠所属＠" ...) of an
// expanded template. Slots are matched exactly, letter case included; each
// replacement works on the text the one before it produced, so a slot text
// inside inserted data is replaced by the later steps. No slot is ever filled
// where it would share a byte with request text: the values the template
// markers took from the request, and the names from the request that fill
// "＠HTML＠" and "＠SQL＠". The page is copied once, whatever the number of
// slots.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/cgi_context.h"
#include "engine/marked_text.h"

namespace tavimo {

// DBtoHTML or DBtoJSON.
using SetRenderer = std::string (*)(const std::vector<std::string>& NameList,
                                    const RowList& DataList);

// HTML and JSON modes: the first "＠データ＠" .. "＠データ4＠" and "＠メニュー＠"
// get the rendered result sets 1 to 4 and the menu set; every "＠所属＠",
// "＠HTML＠", "＠SQL＠" and "＠Port＠" gets ctx.org, ctx.etcName, SQLname
// and Port, the two names as EscapeRequestName gives them.
std::string FillPageSlots(MarkedText page, const CGIContext& ctx, SetRenderer render);

// A name from the request ("＠HTML＠", "＠SQL＠") as page text: HTML-escaped
// (EscapeHtmlValue), and "\" as "&#92;". A slot may stand inside a script's
// string, the page's own or one of the rendered result sets, where a
// backslash would escape the quote that ends it.
std::string EscapeRequestName(std::string_view name);

// CSV mode: the first "＠データ＠" gets the CSV text of result set 1; no
// other slot is touched.
std::string FillCsvSlot(MarkedText page, const CGIContext& ctx);

// The menu page: the first "＠メニュー＠" gets the rendered menu set, every
// "＠所属＠" gets `group`; no other slot is touched.
std::string FillMenuSlots(MarkedText page, const CGIContext& ctx, const std::string& group,
                          SetRenderer render);

}  // namespace tavimo
