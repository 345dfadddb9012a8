// Expansion of one split script line: field, memory and column markers,
// "暗号化" fields, date markers, escapes and line breaks.
#pragma once

#include <string>
#include <string_view>

#include "engine/cgi_context.h"
#include "engine/marked_text.h"

namespace tavimo {

// Returns SQLIn with, in this order: "『name』" replaced by Memory's value;
// "「列:N」" by column N of the TAB or CSV row LPNo (only when LPNo holds a
// TAB); "「name」" by the form field name + LPNo, else the form field name,
// else the query field name; the date markers converted; "￥；" as ";", CR
// removed and LF as "' || char(10) || '". Request values (field and column
// values, Memory entries "前:..." and "前列:...") go in with every "'"
// doubled. Each kind of marker is replaced from left to right, never within
// a value it inserted itself; an unclosed marker ends its kind's pass.
// Request values are data: no later step finds a column or field marker's
// bracket, a date marker's opening text or "）", or a "￥；" in them; a
// marker whose brackets lie outside them reads a name that holds request
// text as it stands. Other Memory values (first rows of SELECTs, dates) go
// on taking part in the later steps.
// Effects: on the first call of the request (ctx.SQLexecFirst) the form
// fields are prepared once (the marker brackets of form values neutralised
// for the definition "SQL・HTML作成", "複数選択" fields merged into their base
// fields); a field marker whose name holds "暗号化" stores the enciphered
// value of its base field; Memory gets "前:" and "前列:" entries.
// Raises Failure naming the field when a field marked "暗号化" cannot be
// enciphered (the field then keeps its previous content).
std::string Inset(CGIContext& ctx, std::string_view SQLIn, std::string_view LPNo);

// Inset's line together with where its request values lie: a comment line's
// syntax is read only outside them. The text that LF became in a value is
// part of that value; the line itself starts without marks.
MarkedText InsetMarked(CGIContext& ctx, std::string_view SQLIn, std::string_view LPNo);

}  // namespace tavimo
