#include "platform/heap.h"

#include <malloc.h>

namespace tavimo {

void ReturnFreeMemory(size_t keep) {
  if (mallinfo2().fordblks > keep) malloc_trim(0);
}

}  // namespace tavimo
