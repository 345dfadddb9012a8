// Request text written into a line-based record (the request log, the system
// log): its line breaks and other control characters must not start a line of
// their own or hide what follows, so they are written as visible escapes.
#pragma once

#include <string>
#include <string_view>

namespace tavimo {

// `text` with LF, CR and TAB as "\n", "\r" and "\t", every other byte below
// 0x20 and 0x7F as "\x" and two upper-case hexadecimal digits, and "\" as
// "\\", so that the escapes can be told from text that looks like them.
// Every other byte, UTF-8 sequences included, stays as it is.
std::string EscapeControls(std::string_view text);

}  // namespace tavimo
