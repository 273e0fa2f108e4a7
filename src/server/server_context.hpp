// What every route handler is handed: the jobs wing, the data folders and the
// request token. Handlers run one at a time on the server's behalf.
#pragma once

#include <memory>
#include <string>

#include "app/data_folders.hpp"
#include "app/desktop_dialogs.hpp"
#include "certificate/signing_identity.hpp"
#include "jobs/job_control.hpp"

namespace vorn {

struct ServerContext {
  std::shared_ptr<JobControl> jobs;
  DataFolders folders;
  std::string token;  // made once at start, memory only
  std::shared_ptr<DesktopDialogs> dialogs = make_headless_dialogs();
  std::shared_ptr<const SigningIdentity> signing;  // this installation's key, or why there is none
};

}  // namespace vorn
