// The privacy scan on Windows itself: the owner an entry's security descriptor names,
// the user's running programs, and the real scope from the environment finding an old
// temp file and a thumbnail cache the test made, in the engine's path form.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/file_system.hpp"
#include "platform/peer_user.hpp"
#include "platform/platform.hpp"
#include "platform/user_account.hpp"
#include "platform/windows/windows_support.hpp"
#include "storage/privacy_residue.hpp"
#include "util/utf8_text.hpp"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;

std::string unique_name(const std::string& stem) {
  return stem + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64());
}

std::string sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return "(none)";
  std::string out = utf8_text(text);
  LocalFree(text);
  return out;
}

// The file's owner SID as the system reports it, for the failure message.
std::string owner_text(const fs::path& file) {
  UniqueHandle handle(CreateFileW(file.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!handle.valid() || GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                         nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "(unreadable)";
  }
  std::string text = sid_text(owner);
  LocalFree(descriptor);
  return text;
}

bool set_modified_back(const fs::path& file, int hours) {
  UniqueHandle handle(CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  if (!handle.valid()) return false;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks{};
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  ticks.QuadPart -= static_cast<ULONGLONG>(hours) * 3600ULL * 10'000'000ULL;
  FILETIME then{ticks.LowPart, ticks.HighPart};
  return SetFileTime(handle.get(), nullptr, &then, &then) != 0;
}

// Made where the scope looks, removed when the test ends.
class MadeFile {
 public:
  MadeFile(const fs::path& file, const std::string& bytes) : file_(file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  ~MadeFile() {
    std::error_code ignored;
    fs::remove(file_, ignored);
  }
  const fs::path& path() const { return file_; }

 private:
  fs::path file_;
};

TEST(PrivacyScanWindows, OwnersAreNumberedAsPeersAre) {
  const fs::path folder = fs::temp_directory_path();
  MadeFile file(folder / unique_name("vorn_owner_"), "x");
  auto opened = system_file_system().open_folder(utf8_text(folder.native()));
  ASSERT_TRUE(opened.is_ok()) << opened.status().message();
  auto metadata = opened.value()->entry_metadata(utf8_text(file.path().filename().native()));
  ASSERT_TRUE(metadata.is_ok()) << metadata.status().message();
  EXPECT_EQ(metadata.value().owner, this_user())
      << "owner " << owner_text(file.path()) << ", this process " << sid_text(this_process_sid());
  EXPECT_EQ(user_number_of(this_process_sid()), this_user());
  EXPECT_EQ(user_number_of(nullptr), kNoUserNumber);

  // Another SID that ends in our RID never passes for ours; a SID of another RID is that RID.
  const std::string mine = sid_text(this_process_sid());
  ASSERT_NE(mine.rfind('-'), std::string::npos) << mine;
  const std::string rid = mine.substr(mine.rfind('-') + 1);
  const struct {
    std::string sid;
    std::uint32_t number;
  } cases[] = {
      {"S-1-5-21-1-2-3-" + rid, kNoUserNumber},
      {"S-1-5-21-1-2-3-54321", 54321u},
      {"S-1-5-18", 18u},  // Local System
  };
  for (const auto& sample : cases) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(wide_text(sample.sid).c_str(), &sid)) << sample.sid;
    EXPECT_EQ(user_number_of(sid), sample.number) << sample.sid;
    LocalFree(sid);
  }
}

TEST(PrivacyScanWindows, RunningProgramsIncludeThisOne) {
  const std::vector<std::string> names = running_program_names(this_user());
  EXPECT_NE(std::find(names.begin(), names.end(), "vorn_unit_tests"), names.end())
      << names.size() << " programs";
  for (const std::string& name : names) {
    EXPECT_FALSE(name.ends_with(".exe")) << name;
    EXPECT_EQ(name, ascii_lower(name));
  }
  EXPECT_TRUE(running_program_names(54321).empty());
}

TEST(PrivacyScanWindows, TheUsersScopeFindsAnOldTempFileAndAThumbnailCache) {
  const std::optional<std::string> local = environment_text("LOCALAPPDATA");
  ASSERT_TRUE(local.has_value());
  MadeFile old_temp(fs::temp_directory_path() / unique_name("vorn_old_"), "old");
  ASSERT_TRUE(set_modified_back(old_temp.path(), 48));
  MadeFile fresh_temp(fs::temp_directory_path() / unique_name("vorn_fresh_"), "new");
  MadeFile thumbnails(fs::path(wide_text(*local)) / L"Microsoft\\Windows\\Explorer" /
                          wide_text(unique_name("thumbcache_vorn_") + ".db"),
                      std::string(64, 't'));

  std::optional<ResidueScope> scope = this_user_residue_scope({}, {}, std::chrono::seconds(60));
  ASSERT_TRUE(scope.has_value());
  EXPECT_EQ(scope->layout, ResidueLayout::kWindows);
  EXPECT_FALSE(scope->user_sid.empty());
  for (const std::string& anchor : scope->temp_folders) {
    EXPECT_EQ(anchor.find('\\'), std::string::npos) << anchor;
    EXPECT_EQ(anchor.substr(1, 2), ":/") << anchor;
  }
  EXPECT_NE(std::find(scope->mount_points.begin(), scope->mount_points.end(), "C:/"), scope->mount_points.end());
  const ResidueScan scan = scan_privacy_residue(system_file_system(), *scope);

  const auto item_named = [&](const fs::path& file, ResidueKind kind) -> const ResidueItem* {
    const std::string name = utf8_text(file.filename().native());
    for (const ResidueItem& item : scan.items) {
      if (item.kind == kind && item.path.ends_with("/" + name)) return &item;
    }
    return nullptr;
  };
  const ResidueItem* old = item_named(old_temp.path(), ResidueKind::kTempFiles);
  ASSERT_NE(old, nullptr) << scan.items.size() << " items, cut short " << scan.is_cut_short;
  EXPECT_EQ(old->path.find('\\'), std::string::npos) << old->path;
  EXPECT_EQ(old->size_bytes, 3u);
  EXPECT_FALSE(old->beneath.empty());
  EXPECT_TRUE(old->path.starts_with(old->beneath + "/")) << old->path << " " << old->beneath;
  EXPECT_EQ(item_named(fresh_temp.path(), ResidueKind::kTempFiles), nullptr);
  const ResidueItem* cache = item_named(thumbnails.path(), ResidueKind::kThumbnails);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->size_bytes, 64u);
  // The identity a job checks is the file's, and the folder it starts from holds it.
  auto explorer = system_file_system().open_folder(utf8_text(thumbnails.path().parent_path().native()));
  ASSERT_TRUE(explorer.is_ok());
  EXPECT_EQ(cache->identity,
            explorer.value()->entry_metadata(utf8_text(thumbnails.path().filename().native())).value().identity);
  EXPECT_TRUE(cache->path.starts_with(cache->beneath + "/")) << cache->path << " " << cache->beneath;
  EXPECT_TRUE(system_file_system().open_folder(cache->beneath).is_ok()) << cache->beneath;
}

}  // namespace
}  // namespace vorn::platform
