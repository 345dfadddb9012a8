// Reading an uploaded CSV file into the text of the form field "CSV列".
#pragma once

#include <string>
#include <string_view>

namespace tavimo {

// The file's bytes as text: a UTF-8 byte-order mark is dropped, UTF-16 with a
// byte-order mark (either byte order) is converted to UTF-8, any other bytes
// are taken unchanged. Unpaired surrogates and an odd last byte of UTF-16
// become U+FFFD. Never fails.
std::string CsvFileText(std::string_view bytes);

// The lines of the file's text (cut at CR LF, CR or LF), empty lines left
// out, each followed by LF. Lines of blanks stay. Never fails.
std::string CsvFileLines(std::string_view bytes);

}  // namespace tavimo
