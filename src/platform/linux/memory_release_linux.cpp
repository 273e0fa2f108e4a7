// glibc's malloc_trim also hands back free pages in the middle of every arena, not only
// the top of the main heap as free() does on its own.
#include <malloc.h>

#include "platform/memory_release.hpp"

namespace vorn::platform {

void release_free_memory() { (void)malloc_trim(0); }

}  // namespace vorn::platform
