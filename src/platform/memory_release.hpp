// Giving freed memory back to the system.
#pragma once

namespace vorn::platform {

// Returns the allocator's free pages to the system. A finished job frees its item
// lists all at once, but the allocator would otherwise keep them resident for good.
void release_free_memory();

}  // namespace vorn::platform
