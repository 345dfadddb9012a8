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

// Below the threshold a block comes from the heap and, freed, stays there for
// the next request; at the threshold it is mapped on its own.
TEST(HeapThresholdsTest, KeepsBlocksBelowTheThresholdAndMapsLargerOnes) {
  if (!kPlainAllocator) GTEST_SKIP() << "the sanitizer replaces the allocator";
  constexpr size_t kKeep = size_t{2} << 20;
  SetHeapThresholds(kKeep);

  const size_t mapped_before = mallinfo2().hblkhd;
  void* large = std::malloc(kKeep);
  ASSERT_NE(large, nullptr);
  EXPECT_GE(mallinfo2().hblkhd, mapped_before + kKeep);
  std::free(large);
  EXPECT_EQ(mallinfo2().hblkhd, mapped_before);

  void* small = std::malloc(kKeep / 2);
  ASSERT_NE(small, nullptr);
  std::memset(small, 1, kKeep / 2);
  EXPECT_EQ(mallinfo2().hblkhd, mapped_before);
  std::free(small);
  EXPECT_GE(mallinfo2().fordblks, kKeep / 2);

  SetHeapThresholds();
}

}  // namespace
}  // namespace tavimo
