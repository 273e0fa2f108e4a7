// Dialogs without a desktop session.
#include "app/desktop_dialogs.hpp"

namespace vorn {
namespace {

constexpr const char* kNoPickers = "No desktop session: native file dialogs are unavailable.";
constexpr const char* kNoSaveDialog = "No desktop session: the save dialog is unavailable.";

class HeadlessDialogs final : public DesktopDialogs {
 public:
  Result<DialogChoice> pick_paths(bool) override { return Status::error(Status::Kind::kUnsupported, kNoPickers); }
  Result<DialogChoice> choose_save_path(const std::string&, const SaveFilter&) override {
    return Status::error(Status::Kind::kUnsupported, kNoSaveDialog);
  }
};

}  // namespace

std::shared_ptr<DesktopDialogs> make_headless_dialogs() { return std::make_shared<HeadlessDialogs>(); }

}  // namespace vorn
