#include "platform/heap.h"

#include <malloc.h>

namespace tavimo {

void SetHeapThresholds(size_t keep) {
  const int bytes = static_cast<int>(keep);
  (void)mallopt(M_MMAP_THRESHOLD, bytes);
  (void)mallopt(M_TRIM_THRESHOLD, bytes);
}

void ReturnFreeMemory(size_t keep) {
  if (mallinfo2().fordblks > keep) malloc_trim(0);
}

}  // namespace tavimo
