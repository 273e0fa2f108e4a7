// What every route handler is handed: the shared job state, the data folders and the
// request token. Handlers run one at a time on the server's behalf.
#pragma once

#include <string>

#include "app/data_folders.hpp"
#include "app/desktop_dialogs.hpp"
#include "app/job_state.hpp"

namespace vorn {

struct ServerContext {
  SharedJobState job_state;
  DataFolders folders;
  std::string token;  // made once at start, memory only
  std::shared_ptr<DesktopDialogs> dialogs = make_headless_dialogs();
};

}  // namespace vorn
