// The real services of a shred run. Kept apart so tests of the run never pull in
// the machine's policy and volume list.
//
// The policy and the profile ask the same system questions for every item (mount
// table, disks in /sys, the folders in /home); on a folder of small files that cost
// more than the file work itself. One run keeps the answers and asks again only
// when the mount table or /home changed, so every verdict is the one a fresh read
// would give. Paths themselves (links, devices) are still resolved for each item.
#include <map>
#include <memory>

#include "engine/shred_services.hpp"
#include "engine/trim_request.hpp"
#include "platform/change_watch.hpp"
#include "platform/path_facts.hpp"
#include "platform/volumes.hpp"

namespace vorn {
namespace {

constexpr const char* kUserFoldersRoot = "/home";

class RunSystemFacts {
 public:
  SafetyVerdict check(std::string_view path) {
    refresh_if_stale();
    if (!safety_) safety_ = system_safety_environment();
    return check_target(path, *safety_);
  }

  StorageProfile profile(std::string_view path) {
    refresh_if_stale();
    if (!storage_) {
      storage_.emplace();
      storage_->canonical_path = platform::canonical_path_text;
      if (auto volumes = platform::list_volumes(); volumes.is_ok()) storage_->volumes = std::move(volumes).value();
      storage_->filesystem_type_at = [this](std::string_view mount_point) {
        const std::string key(mount_point);
        auto found = filesystem_types_.find(key);
        if (found == filesystem_types_.end()) {
          found = filesystem_types_.emplace(key, platform::filesystem_type_at(mount_point)).first;
        }
        return found->second;
      };
    }
    return detect_storage_profile(path, *storage_);
  }

 private:
  void refresh_if_stale() {
    // Both checks run every time: each consumes its own change notice.
    const bool mounts_changed = mount_watch_.changed();
    std::optional<std::string> stamp = platform::folder_change_stamp(kUserFoldersRoot);
    const bool users_changed = stamp != user_folders_stamp_;
    user_folders_stamp_ = std::move(stamp);
    if (mounts_changed || users_changed) {
      safety_.reset();
      storage_.reset();
      filesystem_types_.clear();
    }
  }

  platform::MountTableWatch mount_watch_;
  std::optional<std::string> user_folders_stamp_;
  std::optional<SafetyEnvironment> safety_;
  std::optional<StorageSystem> storage_;
  std::map<std::string, std::optional<std::string>> filesystem_types_;
};

}  // namespace

ShredServices system_shred_services() {
  // Shared by the two services below; one run, one worker thread.
  auto facts = std::make_shared<RunSystemFacts>();
  ShredServices services;
  services.check_target = [facts](std::string_view path) { return facts->check(path); };
  services.detect_storage_profile = [facts](std::string_view path) { return facts->profile(path); };
  services.issue_trim = [](const TrimVolumeSet& volumes) { issue_trim_requests(volumes, run_program_ignoring_outcome); };
  services.erase_journal = [](platform::Folder& folder) { (void)folder.erase_journal(); };
  services.file_system = &platform::system_file_system();
  services.random = &system_random();
  services.mount_facts_at = [](std::string_view path) {
    const std::string text(path);
    return platform::mount_facts_at(platform::canonical_path_text(text).value_or(text));
  };
  services.disk_identity_at = [](std::string_view path) { return platform::disk_identity_at(path); };
  services.monotonic_now = [] { return std::chrono::steady_clock::now(); };
  services.utc_now = [] { return std::chrono::system_clock::now(); };
  services.removes_beside_next_item = true;
  return services;
}

}  // namespace vorn
