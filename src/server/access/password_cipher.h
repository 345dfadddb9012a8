// The password cipher: the machine phrase, Blowfish encipherment of a framed
// text, and the Base64 forms of enciphered values. None of these raise; the
// cipher answers "Error" on every failure.
//
// Stored format, shared with existing databases: a 4-byte little-endian
// signed length n, the n bytes of the text, zero bytes up to the next
// multiple of 8; enciphered block by block (ECB) under the key text's first
// 56 bytes, each half of a block a little-endian word (blowfish_block.h).
#pragma once

#include <string>

#include "server/access/base64.h"
#include "server/access/machine_phrase.h"

namespace tavimo {

// The failure text of EncryptString and DecryptString. No ciphertext equals
// it: a ciphertext's length is a multiple of 8.
inline constexpr const char* kCipherError = "Error";

// Raw ciphertext bytes (8 * ceil((4 + n) / 8) of them), or "Error" for an
// empty key or any other failure.
std::string EncryptString(const std::string& aString, const std::string& Key);

// The deciphered text; the empty text when the length word is 0 or less;
// "Error" for an empty key, an empty input or a length word larger than the
// bytes that follow it. A last piece shorter than 8 bytes is completed with
// zero bytes. Nothing checks integrity: a wrong key gives "Error", the empty
// text or unrelated bytes.
std::string DecryptString(const std::string& aString, const std::string& Key);

}  // namespace tavimo
