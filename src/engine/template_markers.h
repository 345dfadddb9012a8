// Expansion of an HTML template: include files, field markers, memory
// markers, and the editor screens' extra pass.
#pragma once

#include <string>
#include <string_view>

#include "engine/cgi_context.h"
#include "engine/marked_text.h"

namespace tavimo {

// Returns HTMLIn expanded in passes, each from left to right and never within
// a value it inserted itself; an opening bracket without its closing one ends
// that pass only. The result marks the request text in it: what pass 2
// inserted, and the values of Memory names that begin "前:" or "前列:" (they
// hold request values). No later pass, and no page slot, reads request text
// as syntax.
// 1. "【name】" by the file Folder + "include/" + name, its text decoded (BOM,
//    UTF-16) with one LF after every line and expanded for include markers
//    itself; a missing file, a folder, a name already being included around
//    the marker, and a name that would reach outside the include folder
//    (absolute, or with a ".." step) expand to nothing. Files are read afresh
//    at every marker.
// 2. "「name」" by the form field's value when not empty, else the query
//    field's, else nothing; inserted HTML-escaped (EscapeHtmlValue), in CSV
//    mode (ChooseOutputMode) as it stands.
// 3. "『name』" by Memory's value, or nothing; the values of names that
//    begin "前:" or "前列:" escaped as in pass 2, the others as they are, so
//    a definition may build markup in them. Only markers that lie wholly
//    outside request text count, and a marker with request text between its
//    brackets ("『「x」』", also when x is empty) stays as it stands.
// 4. On the editor screens (query field "SQL" exactly "SQL編集" or
//    "HTML編集"), Memory values show their own "『" "』" and cannot close a
//    textarea ("</textarea" in any letter case, whatever follows it, becomes
//    "&lt;/textarea"), and every "｛" "｝" of the page becomes "『" "』".
// Changes nothing of ctx, Memory or the files. Raises the file-open Failure
// (path and reason) when an existing include file cannot be read.
MarkedText InsetHTML(const CGIContext& ctx, const std::string& HTMLIn);

// Whether an include name stays below the include folder: not absolute and
// without a ".." step.
bool IncludeNameAllowed(std::string_view name);

// An include file's bytes as the text that takes its marker's place: a UTF-8
// byte-order mark dropped, UTF-16 (either byte order, by its mark) as UTF-8,
// lines cut at CR LF, LF or CR and each followed by one LF.
std::string DecodeIncludeText(std::string_view bytes);

}  // namespace tavimo
