#include "server/access/blowfish_key_schedule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tavimo {
namespace {

// nettle's own key setup builds the same schedule (it also reports weak
// keys, which we do not ask about): every word of the state must agree, for
// every key length and for bytes of every value.
TEST(BlowfishKeyScheduleTest, SameScheduleAsNettleForEveryKeyLength) {
  uint32_t seed = 12345;
  for (size_t length = 1; length <= BLOWFISH_MAX_KEY_SIZE; ++length) {
    std::string key;
    for (size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245 + 12345;
      key.push_back(static_cast<char>(seed >> 16));
    }
    for (const std::string& k : {key, std::string(length, '\0'), std::string(length, '\xff')}) {
      SCOPED_TRACE("key length " + std::to_string(length));
      blowfish_ctx ours;
      blowfish_ctx theirs;
      ExpandBlowfishKey(k, ours);
      (void)blowfish_set_key(&theirs, k.size(), reinterpret_cast<const uint8_t*>(k.data()));
      EXPECT_EQ(std::memcmp(ours.p, theirs.p, sizeof ours.p), 0);
      EXPECT_EQ(std::memcmp(ours.s, theirs.s, sizeof ours.s), 0);
    }
  }
}

}  // namespace
}  // namespace tavimo
