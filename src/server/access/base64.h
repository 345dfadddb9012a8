// Base64 as enciphered values and Basic credentials use it.
#pragma once

#include <string>
#include <string_view>

namespace tavimo {

// RFC 4648, standard alphabet, "=" completion, no line breaks; the empty text
// gives the empty text.
std::string EncodeStringBase64(std::string_view bytes);

// The lenient reading: "=" is appended until the length (every character
// counted) is a multiple of 4; characters outside the alphabet are skipped;
// the data end at the first "=". Of the c alphabet characters before it come
// 3 * (c / 4) bytes, and c % 4 - 1 more when c % 4 is 2 or 3 and a "=" ended
// the data. Never fails.
std::string DecodeStringBase64(std::string_view text);

}  // namespace tavimo
