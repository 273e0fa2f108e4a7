// Linux shows the console in the desktop module's window; there is no icon here.
#include "platform/notification_area.hpp"

namespace vorn::platform {

bool has_notification_area() { return false; }

Status open_in_browser(const std::string& /*address*/) {
  return Status::error(Status::Kind::kUnsupported, "the console opens in the program's own window on Linux");
}

Status run_notification_icon(const std::string& /*tooltip*/, const std::string& /*console_address*/) {
  return Status::error(Status::Kind::kUnsupported, "the console opens in the program's own window on Linux");
}

void close_own_console_window() {}

}  // namespace vorn::platform
