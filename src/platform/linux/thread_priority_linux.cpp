// Linux keeps a nice value per thread: setpriority on the thread's id changes only it.
#include <sys/resource.h>
#include <unistd.h>

#include "platform/thread_priority.hpp"

namespace vorn::platform {

void lower_this_thread_priority() {
  constexpr int kJobNiceness = 10;
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kJobNiceness);
}

}  // namespace vorn::platform
