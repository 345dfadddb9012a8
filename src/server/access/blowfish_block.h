// Blowfish over 8-byte blocks in the byte order of our stored values: bytes
// 0-3 of a block are the left half and bytes 4-7 the right half, each a
// little-endian 32-bit word. The cipher itself is nettle's.
#pragma once

#include <nettle/blowfish.h>

#include <cstdint>
#include <string_view>

namespace tavimo {

// The longest key Blowfish takes; a longer key text counts with these bytes.
inline constexpr size_t kBlowfishMaxKeyBytes = BLOWFISH_MAX_KEY_SIZE;
inline constexpr size_t kBlowfishBlockBytes = BLOWFISH_BLOCK_SIZE;

// A key schedule built from a key text (its first 56 bytes). The key must not
// be empty. Weak keys are used like any other.
class BlowfishKey {
 public:
  explicit BlowfishKey(std::string_view key);
  ~BlowfishKey();
  BlowfishKey(const BlowfishKey&) = delete;
  BlowfishKey& operator=(const BlowfishKey&) = delete;

  // Enciphers / deciphers one block of kBlowfishBlockBytes bytes in place.
  void EncipherBlock(uint8_t* block) const;
  void DecipherBlock(uint8_t* block) const;

 private:
  blowfish_ctx ctx_;
};

}  // namespace tavimo
