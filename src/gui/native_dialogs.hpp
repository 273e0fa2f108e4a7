// The desktop's own file pickers and save dialog (GtkFileChooserNative). Route
// handlers call them on the server thread; each request is handed to the GTK main
// thread and the caller blocks, holding no lock, until the operator closes the dialog.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "app/desktop_dialogs.hpp"

namespace vorn::gui {

struct DialogRequest;

class NativeDialogs final : public DesktopDialogs {
 public:
  NativeDialogs() = default;
  ~NativeDialogs() override;
  NativeDialogs(const NativeDialogs&) = delete;
  NativeDialogs& operator=(const NativeDialogs&) = delete;

  // REQUIRES: the GTK main loop runs (or will run) on the main thread; never call
  // these from that thread, they would wait for themselves.
  Result<DialogChoice> pick_paths(bool folders) override;
  Result<DialogChoice> choose_save_path(const std::string& default_name, const SaveFilter& filter) override;

  // Answers every waiting request with an error and refuses new ones, so no server
  // thread waits on a dialog that will never answer. Any thread.
  void shut_down();

 private:
  Result<DialogChoice> run_on_main_thread(std::shared_ptr<DialogRequest> request);

  std::mutex lock_;  // guards the two members below; never held while waiting
  bool is_shut_down_ = false;
  std::vector<std::shared_ptr<DialogRequest>> pending_;
};

}  // namespace vorn::gui
