// The loopback control server: binds 127.0.0.1 only, makes the request token and
// serves the route table. Connection threads of the HTTP library read requests in
// parallel (so an idle keep-alive connection or a slow client cannot starve the
// others), but route handlers run strictly one at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "app/data_folders.hpp"
#include "app/desktop_dialogs.hpp"
#include "certificate/signing_identity.hpp"
#include "jobs/job_control.hpp"

namespace vorn {

// Runs on the calling thread for the life of the process. On a bind failure it writes
// the bind message to standard error and returns; nothing restarts it. `dialogs`
// serves the picker and save routes (the desktop's or the headless form). The address
// is announced on standard output unless `is_quiet` (the command line keeps standard
// output for its results).
void run_control_server(std::uint16_t port, std::shared_ptr<JobControl> jobs, DataFolders folders,
                        std::shared_ptr<DesktopDialogs> dialogs, std::shared_ptr<const SigningIdentity> signing,
                        bool is_quiet = false);

}  // namespace vorn
