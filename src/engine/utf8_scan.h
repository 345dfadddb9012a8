// Character-level helpers for UTF-8 text beyond platform/text.h. A character
// is a byte that is not a continuation byte, with the continuation bytes that
// follow it (as Utf8Length counts them); text that is not valid UTF-8 is cut
// by the same rule and never fails.
#pragma once

#include <string>
#include <string_view>

namespace tavimo {

// Up to `count` characters of `text`, starting at character `first` (from 0);
// the empty text when `first` lies beyond the end.
std::string_view Utf8Substr(std::string_view text, size_t first, size_t count);

// UTF-16 bytes (no byte-order mark) as UTF-8. A lone surrogate or a final odd
// byte becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian);

// A text file's bytes as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16
// with a byte-order mark (either byte order) is converted, any other bytes
// are taken unchanged. Never fails.
std::string TextFromFileBytes(std::string_view bytes);

}  // namespace tavimo
