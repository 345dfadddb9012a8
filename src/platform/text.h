// Text helpers shared by every subsystem. Text is UTF-8; "letter case" means
// ASCII letters only, and "blank" means any character from U+0000 to U+0020.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Position of `needle` in `haystack` with ASCII letters matched in either case,
// or npos.
size_t FindIgnoreCase(std::string_view haystack, std::string_view needle, size_t from = 0);

// Removes the characters U+0000 to U+0020 at both ends / at one end.
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);

// Every occurrence, left to right, never rescanning inserted text. An empty
// `from` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to);
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view from, std::string_view to);

// Cuts text into lines at CR LF, CR or LF. A final line break ends the last
// line and adds no empty line; the empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text);
// Every line followed by LF, the last one included.
std::string JoinLines(const std::vector<std::string>& lines);

// The system's whole-number reader: blanks and TABs skipped, an optional sign,
// then decimal digits, or "$", "0x", "x" (base 16), "%" (base 2), "&" (base 8)
// before the digits. Anything else, the empty text, or a value outside the
// signed 32-bit range is no number.
std::optional<int32_t> ReadWholeNumber(std::string_view text);

// Text to be shown as it is in a page: "&", "<", ">" and '"' as "&amp;",
// "&lt;", "&gt;" and "&quot;", for a place inside an element or inside an
// attribute between double quotation marks.
std::string EscapeHtml(std::string_view text);
// EscapeHtml, and "'" as "&#39;" too: for text that a page's author may put
// anywhere, an attribute between single quotation marks included.
std::string EscapeHtmlValue(std::string_view text);

// Number of characters of UTF-8 text (continuation bytes are not counted).
size_t Utf8Length(std::string_view text);

}  // namespace tavimo
