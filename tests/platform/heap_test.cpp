#include "platform/heap.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace tavimo {
namespace {

// The allocator's own counts; a sanitizer's allocator keeps none of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainAllocator = false;
#else
constexpr bool kPlainAllocator = true;
#endif

// Whatever earlier tests of this process freed is still in the heap, so
// the sizes are chosen from what it holds now.
TEST(HeapThresholdsTest, MapsLargeBlocksThatTheHeapCannotHoldAndKeepsSmallerOnes) {
  if (!kPlainAllocator) GTEST_SKIP() << "the sanitizer replaces the allocator";
  constexpr size_t kKeep = size_t{2} << 20;
  SetHeapThresholds(kKeep);

  // With the free top of the heap given back first, a freed block below the
  // threshold stays in the heap for the next request.
  ReturnFreeMemory(0);
  const size_t mapped_before = mallinfo2().hblkhd;
  void* small = std::malloc(kKeep / 2);
  ASSERT_NE(small, nullptr);
  std::memset(small, 1, kKeep / 2);
  EXPECT_EQ(mallinfo2().hblkhd, mapped_before);
  std::free(small);
  EXPECT_GE(mallinfo2().fordblks, kKeep / 2);

  // Larger than all free memory of the heap: it comes from the system, on
  // its own, and goes back when freed.
  const size_t large_size = kKeep + mallinfo2().fordblks;
  void* large = std::malloc(large_size);
  ASSERT_NE(large, nullptr);
  EXPECT_GE(mallinfo2().hblkhd, mapped_before + large_size);
  std::free(large);
  EXPECT_EQ(mallinfo2().hblkhd, mapped_before);

  SetHeapThresholds();
}

}  // namespace
}  // namespace tavimo
