// Memory that the allocator keeps after a large request and the system never
// gets back by itself: freed blocks below a block still in use, and the
// larger blocks the allocator takes from its own heap once it has seen one
// large block come and go.
#pragma once

#include <cstddef>

namespace tavimo {

// The free bytes the allocator may keep between requests.
constexpr size_t kKeptFreeMemory = size_t{4} << 20;

// Returns the allocator's free memory to the system when it holds more than
// `keep` bytes of it; a request that freed little costs only the count.
void ReturnFreeMemory(size_t keep = kKeptFreeMemory);

}  // namespace tavimo
