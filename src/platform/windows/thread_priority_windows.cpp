// Job threads below the console's threads on Windows. Best effort.
#include <windows.h>

#include "platform/thread_priority.hpp"

namespace vorn::platform {

void lower_this_thread_priority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace vorn::platform
