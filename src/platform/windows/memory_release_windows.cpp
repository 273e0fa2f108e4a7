// Freed memory back to the system on Windows: the CRT heap's free blocks.
#include <malloc.h>

#include "platform/memory_release.hpp"

namespace vorn::platform {

void release_free_memory() { _heapmin(); }

}  // namespace vorn::platform
