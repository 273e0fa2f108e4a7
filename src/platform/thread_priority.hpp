// Job threads give way to the threads that answer the console: a job keeps every
// idle cycle, but a status request never waits behind it for a core.
#pragma once

namespace vorn::platform {

// Lowers the calling thread's scheduling priority (threads it starts afterwards
// inherit it). Best effort: nothing happens when the system refuses.
void lower_this_thread_priority();

}  // namespace vorn::platform
