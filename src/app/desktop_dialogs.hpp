// The native dialogs the console asks for (file and folder pickers, the save
// dialog). The desktop window provides the real ones; without a desktop session the
// headless form answers every request with an explanation. Called on the server
// thread, which blocks until the operator closes the dialog.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/status.hpp"

namespace vorn {

struct DialogChoice {
  bool cancelled = true;
  std::vector<std::string> paths;  // UTF-8 text, unrepresentable bytes as U+FFFD
};

struct SaveFilter {
  std::string name;     // "HTML Certificate"
  std::string pattern;  // "*.html"
};

class DesktopDialogs {
 public:
  virtual ~DesktopDialogs() = default;
  // A multi-select picker of files, or of folders when `folders` is true.
  virtual Result<DialogChoice> pick_paths(bool folders) = 0;
  // A save dialog with one filter and a proposed file name; at most one path.
  virtual Result<DialogChoice> choose_save_path(const std::string& default_name, const SaveFilter& filter) = 0;
};

// The form used when no desktop session exists: every call fails with a message
// that tells the operator why.
std::shared_ptr<DesktopDialogs> make_headless_dialogs();

}  // namespace vorn
