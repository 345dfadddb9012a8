// The Blowfish key schedule, built into nettle's public context. nettle's
// own blowfish_set_key spends most of its time on a search for weak keys that
// we do not need (a weak key is used like any other); the schedule it
// builds is the same as this one's.
#pragma once

#include <nettle/blowfish.h>

#include <string_view>

namespace tavimo {

// Fills `ctx` with the schedule of `key`, whose bytes are taken cyclically.
// `key` must hold 1 to BLOWFISH_MAX_KEY_SIZE bytes. Never fails.
void ExpandBlowfishKey(std::string_view key, blowfish_ctx& ctx);

}  // namespace tavimo
