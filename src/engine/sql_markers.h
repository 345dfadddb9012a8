// Expansion of one split script line: field, memory and column markers,
// "暗号化" fields, date markers, escapes and line breaks.
#pragma once

#include <string>
#include <string_view>

#include "engine/cgi_context.h"

namespace tavimo {

// Returns SQLIn with, in this order: "『name』" replaced by Memory's value;
// "「列:N」" by column N of the TAB or CSV row LPNo (only when LPNo holds a
// TAB); "「name」" by the form field name + LPNo, else the form field name,
// else the query field name; the date markers converted; "￥；" as ";", CR
// removed and LF as "' || char(10) || '". Request values (field and column
// values, Memory entries "前:..." and "前列:...") go in with every "'"
// doubled. Each kind of marker is replaced from left to right, never within
// a value it inserted itself; an unclosed marker ends its kind's pass.
// Effects: on the first call of the request (ctx.SQLexecFirst) the form
// fields are prepared once (the marker brackets of form values neutralised
// for the definition "SQL・HTML作成", "複数選択" fields merged into their base
// fields); a field marker whose name holds "暗号化" stores the enciphered
// value of its base field; Memory gets "前:" and "前列:" entries.
// Raises Failure naming the field when a field marked "暗号化" cannot be
// enciphered (the field then keeps its previous content).
std::string Inset(CGIContext& ctx, std::string_view SQLIn, std::string_view LPNo);

}  // namespace tavimo
