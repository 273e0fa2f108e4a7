// The residue kinds' names and labels, and the scope of a scan for the user running
// this program (read from the environment, the account database and the volume list),
// in the layout of the system it runs on.
#include <algorithm>

#include "platform/path_facts.hpp"
#include "platform/path_text.hpp"
#include "platform/peer_user.hpp"
#include "platform/platform.hpp"
#include "platform/user_account.hpp"
#include "platform/volumes.hpp"
#include "storage/privacy_residue.hpp"

namespace vorn {
namespace {

struct KindText {
  ResidueKind kind;
  std::string_view name;
  std::string_view label;
};

// The lookups both ways read this one table, so a new kind needs a row here and the array size
// raised with it.
constexpr std::array<KindText, 7> kKindTexts = {{
    {ResidueKind::kTrash, "trash", "Trash"},
    {ResidueKind::kThumbnails, "thumbnails", "Thumbnail caches"},
    {ResidueKind::kRecentFiles, "recent_files", "Recently used files list"},
    {ResidueKind::kTempFiles, "temp_files", "Temporary files older than a day"},
    {ResidueKind::kShellHistory, "shell_history", "Shell and console histories"},
    {ResidueKind::kEditorHistory, "editor_history", "Editor and pager histories"},
    {ResidueKind::kBrowserCache, "browser_cache", "Browser caches"},
}};

// REQUIRES: the kind has a row in kKindTexts, as the search result is dereferenced without a
// comparison with end().
const KindText& text_of(ResidueKind kind) {
  return *std::find_if(kKindTexts.begin(), kKindTexts.end(), [&](const KindText& text) { return text.kind == kind; });
}

// The canonical form of an absolute folder, when it exists.
std::optional<std::string> existing_folder(const std::optional<std::string>& path) {
  if (!path || !platform::is_absolute_path_text(*path)) return std::nullopt;
  return platform::canonical_path_text(*path);
}

// The same on Windows, as the engine takes paths there: '/' between names (the system
// answers with '\').
std::optional<std::string> existing_windows_folder(const std::optional<std::string>& path) {
  std::optional<std::string> canonical = existing_folder(path);
  if (canonical) std::replace(canonical->begin(), canonical->end(), '\\', '/');
  return canonical;
}

// Keeps the order of first arrival and passes over a missing folder. Folders that come through
// existing_folder are compared in canonical form, so if /var/tmp is a link to /tmp the list holds
// /tmp once.
void add_once(std::vector<std::string>& folders, const std::optional<std::string>& folder) {
  if (folder && std::find(folders.begin(), folders.end(), *folder) == folders.end()) folders.push_back(*folder);
}

}  // namespace

std::string_view residue_kind_name(ResidueKind kind) { return text_of(kind).name; }

std::string_view residue_kind_label(ResidueKind kind) { return text_of(kind).label; }

// The match is exact, case included: "trash" gives kTrash, "Trash" gives nullopt.
std::optional<ResidueKind> residue_kind_from_name(std::string_view name) {
  for (const KindText& text : kKindTexts) {
    if (text.name == name) return text.kind;
  }
  return std::nullopt;
}

bool is_opt_in(ResidueKind kind) {
  return kind == ResidueKind::kShellHistory || kind == ResidueKind::kEditorHistory ||
         kind == ResidueKind::kBrowserCache;
}

namespace {

ResidueScope freedesktop_scope(const std::string& home) {
  ResidueScope scope;
  scope.home = home;
  add_once(scope.data_homes, existing_folder(platform::environment_text("XDG_DATA_HOME")));
  add_once(scope.cache_homes, existing_folder(platform::environment_text("XDG_CACHE_HOME")));
  for (const char* temp : {"/tmp", "/var/tmp"}) add_once(scope.temp_folders, existing_folder(std::string(temp)));
  if (auto volumes = platform::list_volumes(); volumes.is_ok()) {
    for (const VolumeEntry& volume : volumes.value()) {
      // A share's server may not answer for minutes; its trash is the server's business.
      if (!volume.is_network) add_once(scope.mount_points, volume.mount_point);
    }
  }
  return scope;
}

ResidueScope windows_scope(const std::string& home) {
  ResidueScope scope;
  scope.layout = ResidueLayout::kWindows;
  scope.home = home;
  add_once(scope.local_app_data, existing_windows_folder(platform::environment_text("LOCALAPPDATA")));
  add_once(scope.roaming_app_data, existing_windows_folder(platform::environment_text("APPDATA")));
  for (const char* temp : {"TEMP", "TMP"}) {
    add_once(scope.temp_folders, existing_windows_folder(platform::environment_text(temp)));
  }
  if (auto volumes = platform::list_volumes(); volumes.is_ok()) {
    for (const VolumeEntry& volume : volumes.value()) {
      if (!volume.is_network) add_once(scope.mount_points, existing_windows_folder(volume.mount_point));
    }
  }
  scope.user_sid = platform::account_sid_text().value_or("");
  return scope;
}

}  // namespace

std::optional<ResidueScope> this_user_residue_scope(std::vector<ResidueKind> opt_in,
                                                    const std::vector<std::string>& kept_paths,
                                                    std::chrono::milliseconds budget) {
  // The home the operator's session names first ($HOME, %USERPROFILE%), as the data
  // folder is found.
  const bool is_windows = platform::system_name() == "windows";
  const auto folder = is_windows ? existing_windows_folder : existing_folder;
  std::optional<std::string> home = folder(platform::environment_text(is_windows ? "USERPROFILE" : "HOME"));
  if (!home) home = folder(platform::account_home_folder());
  if (!home) return std::nullopt;

  ResidueScope scope = is_windows ? windows_scope(*home) : freedesktop_scope(*home);
  scope.user = platform::this_user();
  for (const std::string& kept : kept_paths) {
    std::string form = folder(kept).value_or(kept);
    if (is_windows) std::replace(form.begin(), form.end(), '\\', '/');
    scope.kept_paths.push_back(std::move(form));
  }
  const bool wants_browsers = std::find(opt_in.begin(), opt_in.end(), ResidueKind::kBrowserCache) != opt_in.end();
  if (wants_browsers) scope.running_programs = platform::running_program_names(scope.user);
  scope.opt_in = std::move(opt_in);
  scope.now = std::chrono::system_clock::now();
  scope.safety = system_safety_environment();
  scope.deadline = std::chrono::steady_clock::now() + budget;
  return scope;
}

}  // namespace vorn
