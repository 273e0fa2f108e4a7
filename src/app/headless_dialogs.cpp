// Dialogs without a desktop session.
#include "app/desktop_dialogs.hpp"

namespace vorn {
namespace {

constexpr const char* kNoDesktop =
    "No desktop session is available for native dialogs; add targets by path or run the program on a desktop.";

class HeadlessDialogs final : public DesktopDialogs {
 public:
  Result<DialogChoice> pick_paths(bool) override { return Status::error(Status::Kind::kUnsupported, kNoDesktop); }
  Result<DialogChoice> choose_save_path(const std::string&, const SaveFilter&) override {
    return Status::error(Status::Kind::kUnsupported, kNoDesktop);
  }
};

}  // namespace

std::shared_ptr<DesktopDialogs> make_headless_dialogs() { return std::make_shared<HeadlessDialogs>(); }

}  // namespace vorn
