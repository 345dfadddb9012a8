// Memory that the allocator keeps after a large request and the system never
// gets back by itself: freed blocks below a block still in use, and the
// larger blocks the allocator takes from its own heap once it has seen one
// large block come and go. And fresh memory for large buffers, which the
// system hands over a small page at a time unless asked otherwise.
#pragma once

#include <cstddef>

namespace tavimo {

// The free bytes the allocator may keep between requests.
constexpr size_t kKeptFreeMemory = size_t{4} << 20;

// Fixes the allocator's thresholds once, before the first request: a block of
// `keep` bytes or more that the heap's free memory cannot hold is mapped on
// its own and unmapped when freed (one that fits into freed memory is taken
// from there), and the top of the heap goes back to the system by itself
// only when at least `keep` bytes of it are free. Left to itself, the allocator sets its trim
// threshold to twice the largest mapped block freed so far, so every request
// that grows the heap past that gives the memory back at its end and faults
// it in again in the next.
void SetHeapThresholds(size_t keep = kKeptFreeMemory);

// Returns the whole free pages of the allocator to the system when it holds
// more than `keep` free bytes; a request that freed little costs only the
// count.
void ReturnFreeMemory(size_t keep = kKeptFreeMemory);

// Asks the system to back the whole large pages (2 MiB) within the `size`
// bytes at `data` with large pages, before they are first written: the
// first write to fresh memory costs a fault for every page it touches,
// which for a buffer of megabytes costs many times the writing itself.
// A range holding no whole large page changes nothing.
void PreferLargePages(void* data, size_t size);

}  // namespace tavimo
