#include "server/access/blowfish_block.h"

#include <algorithm>
#include <cstring>

#include "server/access/blowfish_key_schedule.h"

namespace tavimo {
namespace {

// nettle reads and writes the halves big-endian, as the published vectors
// do; our stored values hold them little-endian.
void SwapHalves(uint8_t* block) {
  std::reverse(block, block + 4);
  std::reverse(block + 4, block + 8);
}

}  // namespace

BlowfishKey::BlowfishKey(std::string_view key) {
  // Weak keys are not looked for: stored values made under such a key must
  // still read back.
  ExpandBlowfishKey(key.substr(0, kBlowfishMaxKeyBytes), ctx_);
}

BlowfishKey::~BlowfishKey() {
  // The schedule is derived from the machine phrase: leave nothing of it.
  explicit_bzero(&ctx_, sizeof ctx_);
}

void BlowfishKey::EncipherBlock(uint8_t* block) const {
  SwapHalves(block);
  blowfish_encrypt(&ctx_, kBlowfishBlockBytes, block, block);
  SwapHalves(block);
}

void BlowfishKey::DecipherBlock(uint8_t* block) const {
  SwapHalves(block);
  blowfish_decrypt(&ctx_, kBlowfishBlockBytes, block, block);
  SwapHalves(block);
}

}  // namespace tavimo
