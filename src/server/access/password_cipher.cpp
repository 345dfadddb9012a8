/*
 * Enciphers and deciphers the stored password format. Encipher frames the text as a length word,
 * the text and zero padding to whole 8-byte blocks, then runs each block through BlowfishKey on
 * its own (ECB). Decipher reverses the blocks and reads the length word back to cut out the text.
 * The public wrappers turn an empty key, an empty input or any std::exception into kCipherError.
 */
#include "server/access/password_cipher.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>

#include "server/access/blowfish_block.h"

namespace tavimo {
namespace {

constexpr size_t kLengthBytes = 4;

uint8_t* Bytes(std::string& text) { return reinterpret_cast<uint8_t*>(text.data()); }

// Writes the length little-endian into bytes 0-3, so 0x0102 becomes 02 01 00 00.
void PutLength(std::string& framed, uint32_t length) {
  for (size_t i = 0; i < kLengthBytes; ++i) framed[i] = static_cast<char>(length >> (8 * i));
}

// A top byte of 0x80 or more makes the result negative, and Decipher answers empty for it.
int32_t GetLength(const std::string& plain) {
  uint32_t length = 0;
  for (size_t i = 0; i < kLengthBytes; ++i) {
    length |= static_cast<uint32_t>(static_cast<uint8_t>(plain[i])) << (8 * i);
  }
  return static_cast<int32_t>(length);
}

// For example, 4 + 5 = 9 bytes rounds up to 16.
size_t RoundUpToBlock(size_t size) {
  return (size + kBlowfishBlockBytes - 1) / kBlowfishBlockBytes * kBlowfishBlockBytes;
}

// The length word, the text and the zero padding.
std::string Frame(const std::string& text) {
  std::string framed(RoundUpToBlock(kLengthBytes + text.size()), '\0');
  PutLength(framed, static_cast<uint32_t>(text.size()));
  std::memcpy(framed.data() + kLengthBytes, text.data(), text.size());
  return framed;
}

std::string Encipher(const std::string& text, const std::string& key) {
  // Keeping 4 + n within INT32_MAX means the length word reads back as a positive int32.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - kLengthBytes) {
    return kCipherError;  // the length word could not hold it
  }
  std::string framed = Frame(text);
  BlowfishKey schedule(key);
  for (size_t at = 0; at < framed.size(); at += kBlowfishBlockBytes) {
    schedule.EncipherBlock(Bytes(framed) + at);
  }
  return framed;
}

std::string Decipher(const std::string& cipher, const std::string& key) {
  std::string plain = cipher;
  // Completes a short last block with zeros; a 13-byte input becomes 16. A non-empty input
  // therefore always gives at least the 4 bytes that GetLength reads.
  plain.resize(RoundUpToBlock(cipher.size()), '\0');
  BlowfishKey schedule(key);
  for (size_t at = 0; at < plain.size(); at += kBlowfishBlockBytes) {
    schedule.DecipherBlock(Bytes(plain) + at);
  }
  int32_t length = GetLength(plain);
  if (length <= 0) return "";
  // The text must fit in the bytes after the length word; a 16-byte plain holds at most 12.
  if (static_cast<size_t>(length) > plain.size() - kLengthBytes) return kCipherError;
  return plain.substr(kLengthBytes, static_cast<size_t>(length));
}

}  // namespace

std::string EncryptString(const std::string& aString, const std::string& Key) {
  // ExpandBlowfishKey needs 1 to 56 key bytes, so an empty key is refused here.
  if (Key.empty()) return kCipherError;
  try {
    return Encipher(aString, Key);
  } catch (const std::exception&) {
    return kCipherError;
  }
}

std::string DecryptString(const std::string& aString, const std::string& Key) {
  // An empty input is refused because Decipher reads a length word from the first block.
  if (Key.empty() || aString.empty()) return kCipherError;
  try {
    return Decipher(aString, Key);
  } catch (const std::exception&) {
    return kCipherError;
  }
}

}  // namespace tavimo
