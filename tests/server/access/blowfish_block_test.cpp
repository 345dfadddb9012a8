#include "server/access/blowfish_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tavimo {
namespace {

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// The published vectors write each half big-endian; our blocks hold the
// halves little-endian.
std::string InOurOrder(std::string_view published_hex) {
  std::string block = FromHex(published_hex);
  std::reverse(block.begin(), block.begin() + 4);
  std::reverse(block.begin() + 4, block.end());
  return block;
}

struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

void ExpectVector(const Vector& v) {
  SCOPED_TRACE(std::string("key ") + v.key + " plain " + v.plain);
  BlowfishKey schedule(FromHex(v.key));
  std::string block = InOurOrder(v.plain);
  schedule.EncipherBlock(reinterpret_cast<uint8_t*>(block.data()));
  EXPECT_EQ(block, InOurOrder(v.cipher));
  schedule.DecipherBlock(reinterpret_cast<uint8_t*>(block.data()));
  EXPECT_EQ(block, InOurOrder(v.plain));
}

// Eric Young's published Blowfish test vectors.
TEST(BlowfishBlockTest, PublishedVectorsUnderOurHalfOrder) {
  const Vector vectors[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
  };
  for (const Vector& v : vectors) ExpectVector(v);
}

// The variable-key-length set: the key bytes are taken cyclically, also for
// lengths that are no multiple of 4 (a machine phrase has 17 bytes), and the
// short keys below nettle's nominal minimum work as well.
TEST(BlowfishBlockTest, KeysOfEveryLengthAreTakenCyclically) {
  const std::string all_key = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
  const struct {
    size_t key_bytes;
    const char* cipher;
  } vectors[] = {
      {1, "F9AD597C49DB005E"},  {3, "E9C2B70A1BC65CF3"}, {5, "B39E44481BDB1E6E"},
      {7, "8BB77032F960629D"},  {8, "E87A244E2CC85E82"}, {17, "03429E838CE2D14B"},
      {24, "05044B62FA52D080"},
  };
  for (const auto& v : vectors) {
    std::string key = all_key.substr(0, 2 * v.key_bytes);
    ExpectVector({key.c_str(), "FEDCBA9876543210", v.cipher});
  }
}

TEST(BlowfishBlockTest, KeyTextCountsWithItsFirst56BytesOnly) {
  std::string key56(56, 'k');
  std::string block_a = "12345678", block_b = block_a;
  BlowfishKey(key56).EncipherBlock(reinterpret_cast<uint8_t*>(block_a.data()));
  BlowfishKey(key56 + "tail").EncipherBlock(reinterpret_cast<uint8_t*>(block_b.data()));
  EXPECT_EQ(block_a, block_b);
}

}  // namespace
}  // namespace tavimo
