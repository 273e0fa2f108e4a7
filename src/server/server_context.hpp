// What every route handler is handed: the shared job state, the data folders and the
// request token. Handlers run one at a time on the server's behalf.
#pragma once

#include <string>

#include "app/data_folders.hpp"
#include "app/job_state.hpp"

namespace vorn {

struct ServerContext {
  SharedJobState job_state;
  DataFolders folders;
  std::string token;  // made once at start, memory only
};

}  // namespace vorn
